#pragma once
// TObject and class references: the class chain every platform and plug-in class shares.
#include <type_traits>

#include "platform/rtl/Types.h"

// One per class; compared by address. Components add their factory and published
// properties in platform/vcl, keyed by this record.
struct TClassInfo {
    const char* Name;
    const TClassInfo* Parent; // nullptr for TObject
    bool InheritsFrom(const TClassInfo* other) const {
        for (const TClassInfo* c = this; c; c = c->Parent)
            if (c == other) return true;
        return false;
    }
};
using TClass = const TClassInfo*;

// Declares a class's place in the chain. Put it first in the class body:
//   class TStringList : public TStrings { KR_CLASS(TStringList, TStrings) ... };
#define KR_CLASS(Name, ParentClass)                                                                          \
public:                                                                                                      \
    static TClass StaticClass() {                                                                            \
        static const TClassInfo info{#Name, ParentClass::StaticClass()};                                     \
        return &info;                                                                                        \
    }                                                                                                        \
    TClass ClassType() const override {                                                                      \
        return StaticClass();                                                                                \
    }                                                                                                        \
                                                                                                             \
private:

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    static TClass StaticClass() {
        static const TClassInfo info{"TObject", nullptr};
        return &info;
    }
    virtual TClass ClassType() const { return StaticClass(); }
    AnsiString ClassName() const { return ClassType()->Name; }
    TClass ClassParent() const { return ClassType()->Parent; }
    bool InheritsFrom(TClass cls) const { return ClassType()->InheritsFrom(cls); }
    template <class T> bool Is() const { return InheritsFrom(T::StaticClass()); }
};

// A downcast through the class chain: a few compares, where dynamic_cast between libraries
// compares type names level by level. T must declare its own KR_CLASS (checked), or every
// descendant of T's parent would pass.
template <class T, class From> auto ClassCast(From* object) {
    static_assert(std::is_same_v<decltype(&T::ClassType), TClass (T::*)() const>,
                  "ClassCast needs a class with its own KR_CLASS");
    using Result = std::conditional_t<std::is_const_v<From>, const T, T>*;
    return object && object->template Is<T>() ? static_cast<Result>(object) : nullptr;
}
