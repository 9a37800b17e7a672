#pragma once
// Run-time type information of published properties, methods and fields, and the class
// registry the form reader creates components through.
//
// A class publishes its members with one table in its source file:
//   KR_PUBLISH(TLabel, KR_PROP(TLabel, Caption), KR_PROP(TLabel, FocusControl),
//              KR_PROP_RO(TLabel, Canvas));
//   KR_PUBLISH(TfrmMain, KR_FIELD(TfrmMain, btnOk), KR_METHOD(TfrmMain, btnOkClick));
// A property named N has the getter N() and, unless read-only, the setter SetN(value).
// Published members are inherited by descendants and found by name without regard to case.
// A class published with KR_PUBLISH is registered by name (FindClass) and, when it is a
// component constructible from its owner, can be created by name (CreateComponent).
#include <initializer_list>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/rtl/Event.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Variant.h"

class TComponent;

KR_EXCEPTION(EPropertyError, Exception)
KR_EXCEPTION(EPropertyConvertError, Exception)
KR_EXCEPTION(EFilerError, Exception)
KR_EXCEPTION(EReadError, EFilerError)
KR_EXCEPTION(EClassNotFound, EFilerError)

// ---- Sets ---------------------------------------------------------------------------------

// Delphi's "set of E" for an enumeration E with at most 32 values.
template <class E> class SetOf {
public:
    using Element = E;
    constexpr SetOf() = default;
    constexpr SetOf(std::initializer_list<E> items) {
        for (E e : items)
            FBits |= Bit(e);
    }
    static constexpr SetOf FromBits(unsigned bits) {
        SetOf s;
        s.FBits = bits;
        return s;
    }
    constexpr unsigned Bits() const { return FBits; }
    constexpr bool Contains(E e) const { return (FBits & Bit(e)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr SetOf& Include(E e) {
        FBits |= Bit(e);
        return *this;
    }
    constexpr SetOf& Exclude(E e) {
        FBits &= ~Bit(e);
        return *this;
    }
    constexpr SetOf operator+(SetOf o) const { return FromBits(FBits | o.FBits); }
    constexpr SetOf operator-(SetOf o) const { return FromBits(FBits & ~o.FBits); }
    constexpr SetOf operator*(SetOf o) const { return FromBits(FBits & o.FBits); }
    friend constexpr bool operator==(SetOf, SetOf) = default;

private:
    static constexpr unsigned Bit(E e) { return 1u << static_cast<unsigned>(e); }
    unsigned FBits = 0;
};

// ---- Type information ---------------------------------------------------------------------

enum TTypeKind { tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkMethod };

struct TIdentMapEntry {
    int Value;
    const char* Name;
};

struct TTypeInfo {
    TTypeKind Kind = tkUnknown;
    AnsiString Name;                      // the declared type name: "Integer", "TColor", "TFont", ...
    std::vector<AnsiString> EnumNames;    // tkEnumeration: value names, value 0 first
    const TTypeInfo* CompType = nullptr;  // tkSet: the element type
    TClass ClassType = nullptr;           // tkClass
    std::vector<TIdentMapEntry> Idents;   // tkInteger: identifier names of values (clBtnFace, crDefault)
    const TTypeInfo* Signature = nullptr; // a named event: the record of its parameter list
};

TTypeInfo MakeEnumTypeInfo(const char* name, const char* commaSeparatedNames);
TTypeInfo MakeSetTypeInfo(const char* name, const TTypeInfo* element);
TTypeInfo MakeIntTypeInfo(const char* name, const std::vector<TIdentMapEntry>& idents);

TTypeInfo MakeTypeInfo(TTypeKind kind, const char* name);
TTypeInfo MakeEventTypeInfo(const char* name, const TTypeInfo* signature);
// The record of an event type's parameter list, shared by every event type with that list: a
// published method fits an event property when their signatures are the same record.
const TTypeInfo* EventSignature(const TTypeInfo* eventType);

// TypeInfo<T>() is found through the overloads of KrTypeInfo(T*) below; an enumeration,
// set, integer type with identifiers or event type declares its own with the macros.
const TTypeInfo* KrTypeInfo(int*);
const TTypeInfo* KrTypeInfo(SmallInt*);
const TTypeInfo* KrTypeInfo(Byte*);
const TTypeInfo* KrTypeInfo(Word*);
const TTypeInfo* KrTypeInfo(LongWord*);
const TTypeInfo* KrTypeInfo(char*);
const TTypeInfo* KrTypeInfo(bool*);
const TTypeInfo* KrTypeInfo(double*);
const TTypeInfo* KrTypeInfo(AnsiString*);
const TTypeInfo* KrTypeInfo(TMethod*);

const TTypeInfo* ClassTypeInfo(TClass cls);
template <class T>
requires std::is_base_of_v<TObject, T>
const TTypeInfo* KrTypeInfo(T**) {
    return ClassTypeInfo(T::StaticClass());
}
// Events without a name of their own: one record per signature, so handlers can be checked.
template <class... A> const TTypeInfo* KrTypeInfo(TEvent<A...>*) {
    static const TTypeInfo info = MakeTypeInfo(tkMethod, "TMethod");
    return &info;
}

// An event type with a declared name of its own (declare it with KR_EVENT): the same two-pointer
// closure as TEvent<Args...> and interchangeable with it, but a type of its own, so that two
// event types with one parameter list keep their own type information. Tag makes it unique.
template <class Tag, class... Args> class TNamedEvent : public TEvent<Args...> {
public:
    using TEvent<Args...>::TEvent;
    TNamedEvent() = default;
    TNamedEvent(const TEvent<Args...>& event) : TEvent<Args...>(event) {}
};

template <class T> const TTypeInfo* TypeInfo() {
    return KrTypeInfo(static_cast<T*>(nullptr));
}

// KR_ENUM(TAlign, alNone, alTop, ...) declares the enumeration with values from 0 and its names.
#define KR_ENUM_INFO(Type, ...)                                                                              \
    inline const TTypeInfo* KrTypeInfo(Type*) {                                                              \
        static const TTypeInfo info = MakeEnumTypeInfo(#Type, #__VA_ARGS__);                                 \
        return &info;                                                                                        \
    }
#define KR_ENUM(Type, ...)                                                                                   \
    enum Type { __VA_ARGS__ };                                                                               \
    KR_ENUM_INFO(Type, __VA_ARGS__)
// KR_SET_INFO(TFontStyles) for `using TFontStyles = SetOf<TFontStyle>;`
#define KR_SET_INFO(SetType)                                                                                 \
    inline const TTypeInfo* KrTypeInfo(SetType*) {                                                           \
        static const TTypeInfo info = MakeSetTypeInfo(#SetType, TypeInfo<SetType::Element>());               \
        return &info;                                                                                        \
    }
// An integer type whose values have identifier names; idents is a std::vector<TIdentMapEntry>.
#define KR_INT_INFO(Type, idents)                                                                            \
    inline const TTypeInfo* KrTypeInfo(Type*) {                                                              \
        static const TTypeInfo info = MakeIntTypeInfo(#Type, idents);                                        \
        return &info;                                                                                        \
    }
namespace kr_detail {
template <class... A> const TTypeInfo* SignatureInfo(TEvent<A...>*) {
    return nullptr; // the event's own record stands for its parameter list
}
template <class Tag, class... A> const TTypeInfo* SignatureInfo(TNamedEvent<Tag, A...>*) {
    return TypeInfo<TEvent<A...>>();
}
} // namespace kr_detail

// The type information of the event type Type, under its name.
#define KR_EVENT_INFO(Type)                                                                                  \
    inline const TTypeInfo* KrTypeInfo(Type*) {                                                              \
        static const TTypeInfo info =                                                                        \
            MakeEventTypeInfo(#Type, kr_detail::SignatureInfo(static_cast<Type*>(nullptr)));                 \
        return &info;                                                                                        \
    }
// KR_EVENT(TKeyEvent, TObject*, Word&, TShiftState) declares the event type TKeyEvent, whose
// handler is void(TObject*, Word&, TShiftState), and its type information.
#define KR_EVENT(Type, ...)                                                                                  \
    using Type = TNamedEvent<struct Type##Tag, __VA_ARGS__>;                                                 \
    KR_EVENT_INFO(Type)
KR_EVENT_INFO(TNotifyEvent)

// Enumeration value names both ways; GetEnumValue gives -1 for an unknown name (any case).
AnsiString GetEnumName(const TTypeInfo* info, int value);
int GetEnumValue(const TTypeInfo* info, const AnsiString& name);
// Integer identifiers (colour and cursor names); false when unknown.
bool IdentToInt(const TTypeInfo* info, const AnsiString& ident, int& value);
bool IntToIdent(const TTypeInfo* info, int value, AnsiString& ident);
// Sets as Delphi writes them: "[fsBold,fsItalic]".
AnsiString SetToString(const TTypeInfo* setInfo, int value, bool brackets = true);
int StringToSet(const TTypeInfo* setInfo, const AnsiString& text); // raises EPropertyConvertError

// ---- Published members --------------------------------------------------------------------

using TPropValue = std::variant<int, double, AnsiString, TObject*, TMethod>;

struct TPropInfo {
    AnsiString Name;
    const TTypeInfo* PropType = nullptr;
    TPropValue (*Get)(TObject*) = nullptr;
    void (*Set)(TObject*, const TPropValue&) = nullptr; // nullptr: read-only
};

struct TMethodEntry {
    AnsiString Name;
    void* Code = nullptr;                 // a TEvent thunk taking the object as Data
    const TTypeInfo* EventType = nullptr; // the event type the method fits
};

struct TFieldEntry {
    AnsiString Name;
    TClass FieldClass = nullptr;
    void (*Set)(TObject* owner, TObject* value) = nullptr;
    TObject* (*Get)(TObject* owner) = nullptr;
};

namespace kr_detail {
template <class T> struct IsSet : std::false_type {};
template <class E> struct IsSet<SetOf<E>> : std::true_type {};
template <class T> struct IsEvent : std::false_type {};
template <class... A> struct IsEvent<TEvent<A...>> : std::true_type {};
template <class Tag, class... A> struct IsEvent<TNamedEvent<Tag, A...>> : std::true_type {};

template <auto G> struct Getter;
template <class C, class R, R (C::*G)() const> struct Getter<G> {
    using Class = C;
    using Value = std::remove_cvref_t<R>;
    static R Call(TObject* o) { return (static_cast<C*>(o)->*G)(); }
};
template <class C, class R, R (C::*G)()> struct Getter<G> {
    using Class = C;
    using Value = std::remove_cvref_t<R>;
    static R Call(TObject* o) { return (static_cast<C*>(o)->*G)(); }
};
template <auto S> struct Setter;
template <class C, class P, void (C::*S)(P)> struct Setter<S> {
    template <class V> static void Call(TObject* o, V&& v) { (static_cast<C*>(o)->*S)(std::forward<V>(v)); }
};

[[noreturn]] void ThrowObjectMismatch(TObject* value, TClass wanted);

// The class chain where T has its own class record; otherwise only dynamic_cast can tell T apart
// from its nearest recorded ancestor.
template <class T> T* CastTo(TObject* o) {
    if constexpr (std::is_same_v<decltype(&T::ClassType), TClass (T::*)() const>)
        return ClassCast<T>(o);
    else
        return dynamic_cast<T*>(o);
}

template <class T> TPropValue ToPropValue(const T& v) {
    if constexpr (std::is_same_v<T, AnsiString>)
        return v;
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<double>(v);
    else if constexpr (std::is_pointer_v<T>)
        return static_cast<TObject*>(v);
    else if constexpr (IsEvent<T>::value)
        return v.Method();
    else if constexpr (IsSet<T>::value)
        return static_cast<int>(v.Bits());
    else
        return static_cast<int>(v);
}
template <class T> T FromPropValue(const TPropValue& v) {
    if constexpr (std::is_same_v<T, AnsiString>)
        return std::get<AnsiString>(v);
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(std::get<double>(v));
    else if constexpr (std::is_pointer_v<T>) {
        TObject* o = std::get<TObject*>(v);
        T r = CastTo<std::remove_pointer_t<T>>(o);
        if (o && !r) ThrowObjectMismatch(o, std::remove_pointer_t<T>::StaticClass());
        return r;
    } else if constexpr (IsEvent<T>::value)
        return T(std::get<TMethod>(v));
    else if constexpr (IsSet<T>::value)
        return T::FromBits(static_cast<unsigned>(std::get<int>(v)));
    else
        return static_cast<T>(std::get<int>(v));
}

template <auto M, class C, class... A> TMethodEntry MakeMethod(const char* name, void (C::*)(A...)) {
    return TMethodEntry{name, TEvent<A...>::template ThunkOf<M>(), TypeInfo<TEvent<A...>>()};
}
} // namespace kr_detail

template <auto G, auto S> TPropInfo MakePropInfo(const char* name) {
    using Value = typename kr_detail::Getter<G>::Value;
    TPropInfo p;
    p.Name = name;
    p.PropType = TypeInfo<Value>();
    p.Get = [](TObject* o) -> TPropValue {
        return kr_detail::ToPropValue<Value>(kr_detail::Getter<G>::Call(o));
    };
    if constexpr (!std::is_same_v<decltype(S), std::nullptr_t>)
        p.Set = [](TObject* o, const TPropValue& v) {
            if constexpr (std::is_same_v<Value, AnsiString>)
                kr_detail::Setter<S>::Call(o, std::get<AnsiString>(v)); // no copy for a const& setter
            else
                kr_detail::Setter<S>::Call(o, kr_detail::FromPropValue<Value>(v));
        };
    return p;
}

template <auto M> TMethodEntry MakeMethodEntry(const char* name) {
    return kr_detail::MakeMethod<M>(name, M);
}

template <class C, class F, F* C::*Field> TFieldEntry MakeFieldEntryOf(const char* name) {
    TFieldEntry f;
    f.Name = name;
    f.FieldClass = F::StaticClass();
    f.Set = [](TObject* owner, TObject* value) { static_cast<C*>(owner)->*Field = kr_detail::CastTo<F>(value); };
    f.Get = [](TObject* owner) -> TObject* { return static_cast<C*>(owner)->*Field; };
    return f;
}
namespace kr_detail {
template <auto Field> struct FieldOf;
template <class C, class F, F* C::*Field> struct FieldOf<Field> {
    static TFieldEntry Make(const char* name) { return MakeFieldEntryOf<C, F, Field>(name); }
};
} // namespace kr_detail

using TComponentFactory = TComponent* (*)(TComponent* owner);
// Constructs and runs AfterConstruction (defined in Component.h).
template <class T> T* NewComponent(TComponent* owner);

struct TPublishedItem {
    std::variant<TPropInfo, TMethodEntry, TFieldEntry> Item;
    TPublishedItem(TPropInfo p) : Item(std::move(p)) {}
    TPublishedItem(TMethodEntry m) : Item(std::move(m)) {}
    TPublishedItem(TFieldEntry f) : Item(std::move(f)) {}
};

// Records a class's published members (tables for one class may come from several places).
class TClassRegistrar {
public:
    TClassRegistrar(TClass cls, TComponentFactory factory, std::initializer_list<TPublishedItem> items);
};

template <class T> TComponentFactory FactoryOf() {
    if constexpr (std::is_constructible_v<T, TComponent*> && !std::is_abstract_v<T>)
        return [](TComponent* owner) -> TComponent* { return NewComponent<T>(owner); };
    else
        return nullptr;
}

#define KR_CONCAT_(a, b) a##b
#define KR_CONCAT(a, b) KR_CONCAT_(a, b)
#define KR_PROP(Class, Name) MakePropInfo<&Class::Name, &Class::Set##Name>(#Name)
#define KR_PROP_RO(Class, Name) MakePropInfo<&Class::Name, nullptr>(#Name)
#define KR_METHOD(Class, Name) MakeMethodEntry<&Class::Name>(#Name)
#define KR_FIELD(Class, Name) kr_detail::FieldOf<&Class::Name>::Make(#Name)
#define KR_PUBLISH(Class, ...)                                                                               \
    static const TClassRegistrar KR_CONCAT(krPublished_, __LINE__)(Class::StaticClass(), FactoryOf<Class>(), \
                                                                   {__VA_ARGS__})
// As KR_PUBLISH, when Condition (a constant) holds; otherwise the class stays unknown by name.
#define KR_PUBLISH_IF(Condition, Class, ...)                                                                 \
    static const bool KR_CONCAT(krPublished_, __LINE__) =                                                    \
        (Condition) && (TClassRegistrar(Class::StaticClass(), FactoryOf<Class>(), {__VA_ARGS__}), true)

// ---- Access by name -------------------------------------------------------------------

const TPropInfo* GetPropInfo(TClass cls, const AnsiString& name); // nullptr when not published
// Changes each time a class publishes members: what a name was found as before may differ now.
unsigned PublishedMembersGeneration();
const TPropInfo* GetPropInfo(const TObject* obj, const AnsiString& name);
bool IsPublishedProp(const TObject* obj, const AnsiString& name);
// Ancestors' properties first, in table order.
std::vector<const TPropInfo*> GetPropList(TClass cls);
std::vector<const TPropInfo*> GetPropList(const TObject* obj);
TTypeKind PropType(const TObject* obj, const AnsiString& name); // raises EPropertyError when absent

// Each raises EPropertyError "Property X does not exist" for an unknown name and
// EPropertyConvertError when the property's kind does not fit. Ordinals cover integer, char,
// enumeration and set properties.
int GetOrdProp(TObject* obj, const AnsiString& name);
void SetOrdProp(TObject* obj, const AnsiString& name, int value);
// Sets the property prop (found by GetPropInfo for obj) to a value of its kind, without finding it
// again by name; a read-only property raises EPropertyError.
void SetPropInfoValue(TObject* obj, const TPropInfo* prop, const TPropValue& value);
AnsiString GetEnumProp(TObject* obj, const AnsiString& name);
void SetEnumProp(TObject* obj, const AnsiString& name, const AnsiString& value);
AnsiString GetSetProp(TObject* obj, const AnsiString& name, bool brackets = false);
void SetSetProp(TObject* obj, const AnsiString& name, const AnsiString& value);
AnsiString GetStrProp(TObject* obj, const AnsiString& name);
void SetStrProp(TObject* obj, const AnsiString& name, const AnsiString& value);
double GetFloatProp(TObject* obj, const AnsiString& name);
void SetFloatProp(TObject* obj, const AnsiString& name, double value);
// minClass, when given, must be an ancestor of the object found (else nullptr).
TObject* GetObjectProp(TObject* obj, const AnsiString& name, TClass minClass = nullptr);
void SetObjectProp(TObject* obj, const AnsiString& name, TObject* value);
TMethod GetMethodProp(TObject* obj, const AnsiString& name);
void SetMethodProp(TObject* obj, const AnsiString& name, const TMethod& value);
// Variants as Delphi's: enumerations and sets as their names (Boolean as a Boolean), integers
// and chars as numbers and one-character texts. Setting converts text to enumeration and set
// values by name. Class and method properties raise EPropertyConvertError.
Variant GetPropValue(TObject* obj, const AnsiString& name, bool preferStrings = true);
void SetPropValue(TObject* obj, const AnsiString& name, const Variant& value);
// The same operations on an already found property.
Variant GetPropValue(TObject* obj, const TPropInfo* prop, bool preferStrings = true);
void SetPropValue(TObject* obj, const TPropInfo* prop, const Variant& value);

// Published methods: the thunk of the method named so (nullptr when none) and back.
void* MethodAddress(TClass cls, const AnsiString& name);
AnsiString MethodName(TClass cls, void* code);
const TMethodEntry* FindMethodEntry(TClass cls, const AnsiString& name);
// Published fields of components (form fields named after the components they hold).
const TFieldEntry* FindFieldEntry(TClass cls, const AnsiString& name);

// ---- Class registry -------------------------------------------------------------------

// KR_PUBLISH registers the class; RegisterClass makes a class without a table findable.
// Another class under a name already registered raises EFilerError "A class named X already exists".
void RegisterClass(TClass cls);
TClass GetClass(const AnsiString& name);  // nullptr when unknown (name without regard to case)
TClass FindClass(const AnsiString& name); // raises EClassNotFound "Class X not found"
// A new component of the registered class; raises EClassNotFound when the class cannot be
// created by name.
TComponent* CreateComponent(TClass cls, TComponent* owner);
