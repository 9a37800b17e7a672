#pragma once
// TAutoObject: automation objects implemented in this program, their members declared by name.
#include <atomic>
#include <functional>
#include <map>
#include <type_traits>

#include "platform/com/ComObj.h"

// The arguments of one call, in call order, counted from 0.
class TArgs {
public:
    explicit TArgs(std::vector<Variant>& args) : FArgs(args) {}
    int Count() const { return static_cast<int>(FArgs.size()); }
    // The value of an argument, read through a by-reference cell. A missing argument raises
    // EOleSysError "Parameter not optional".
    const Variant& operator[](int index) const;
    // The output of an argument: through a by-reference cell it reaches the caller's variable;
    // a by-value argument only changes this call's copy.
    void SetOut(int index, const Variant& value);

private:
    Variant& Arg(int index) const;
    std::vector<Variant>& FArgs;
};

// Usage, in the constructor of a descendant:
//   RegisterMethod("GetMessage", [this](TArgs& a) { return Text(a[0].AsString(), a[1].AsString()); });
//   RegisterMethod("GetSysInfo", [this](TArgs& a) { a.SetOut(0, Company()); return Table(); });
//   RegisterProperty("ProductID", [this] { return FProductID; }, [this](const Variant& v) { ... });
// An exception out of a member reaches the caller as EOleException with its message and, for an
// EOleSysError, its error code; Source is the object's ProgID.
class TAutoObject : public TObject, public IDispatch {
    KR_CLASS(TAutoObject, TObject)
public:
    using TMethodBody = std::function<Variant(TArgs&)>;
    using TGetter = std::function<Variant()>;
    using TSetter = std::function<void(const Variant&)>;

    // The count starts at 0: the first Variant holding the object takes it to 1, and the Release
    // that brings it back to 0 deletes the object. Trap: a Variant made from `this` and dropped
    // inside the constructor deletes the object under construction.
    void AddRef() override;
    void Release() override;
    int RefCount() const { return FRefCount; }

    // A method call reaches a getter when there are no arguments; a property read reaches a
    // method; a property write needs a setter and exactly one argument, the value.
    Variant Invoke(const AnsiString& name, TInvokeKind kind, std::vector<Variant>& args) override;

    // The ProgID the object was created by (CreateOleObject sets it); the class name until then.
    AnsiString ProgID() const;
    void SetProgID(const AnsiString& value) { FProgID = value; }

protected:
    TAutoObject() = default;
    ~TAutoObject() override = default;

    // Names are compared without regard to case; registering a name again replaces the member.
    // A method body returns its result (anything a Variant is made from) or nothing.
    template <class F> void RegisterMethod(const AnsiString& name, F body) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, TArgs&>>)
            Member(name).Method = [body](TArgs& a) mutable -> Variant {
                body(a);
                return {};
            };
        else
            Member(name).Method = [body](TArgs& a) mutable -> Variant { return body(a); };
    }
    // Either accessor may be empty: a read-only or write-only property.
    void RegisterProperty(const AnsiString& name, TGetter getter, TSetter setter = nullptr);

private:
    struct TMember {
        TMethodBody Method;
        TGetter Getter;
        TSetter Setter;
    };
    TMember& Member(const AnsiString& name);

    std::map<AnsiString, TMember> FMembers; // by lower-case name
    std::atomic<int> FRefCount{0};
    AnsiString FProgID;
};
