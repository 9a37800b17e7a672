#pragma once
// Events are two-pointer closures, as method pointers are in the design: Code is a plain
// function taking Data first, Data the object. The halves can be saved, compared and put back,
// and a host built by other means can fill them in directly.
#include <utility>

class TObject;

struct TMethod {
    void* Code = nullptr;
    void* Data = nullptr;
    bool Assigned() const { return Code != nullptr; }
    friend bool operator==(const TMethod&, const TMethod&) = default;
};

namespace kr_detail {
template <auto M> struct MemberOf;
template <class C, class R, class... A, R (C::*M)(A...)> struct MemberOf<M> { using Class = C; };
} // namespace kr_detail

// TEvent<Args...> is an event whose handler is void(Args...); var parameters are references.
template <class... Args> class TEvent {
public:
    using Thunk = void (*)(void* data, Args...);

    TEvent() = default;
    explicit TEvent(TMethod method) : FMethod(method) {}
    TEvent(Thunk code, void* data) : FMethod{reinterpret_cast<void*>(code), data} {}

    // TNotifyEvent::Bind<&TfrmMain::btnOkClick>(form)
    template <auto Member> static TEvent Bind(typename kr_detail::MemberOf<Member>::Class* object) {
        using C = typename kr_detail::MemberOf<Member>::Class;
        Thunk thunk = [](void* data, Args... args) { (static_cast<C*>(data)->*Member)(args...); };
        return TEvent(thunk, object);
    }
    // The thunk that calls Member on the object given as Data, for method tables.
    template <auto Member> static void* ThunkOf() {
        return reinterpret_cast<void*>(Bind<Member>(nullptr).FMethod.Code);
    }

    bool Assigned() const { return FMethod.Assigned(); }
    explicit operator bool() const { return Assigned(); }
    const TMethod& Method() const { return FMethod; }
    void SetMethod(const TMethod& method) { FMethod = method; }
    void Clear() { FMethod = TMethod{}; }
    // Calls the handler; does nothing when none is assigned.
    void operator()(Args... args) const {
        if (FMethod.Code) reinterpret_cast<Thunk>(FMethod.Code)(FMethod.Data, std::forward<Args>(args)...);
    }
    friend bool operator==(const TEvent&, const TEvent&) = default;

private:
    TMethod FMethod;
};

using TNotifyEvent = TEvent<TObject*>;
