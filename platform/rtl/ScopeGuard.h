#pragma once
// Undo actions bound to a scope, in place of try { ... } catch (...) { undo; throw; }:
//   FUpdating = true;
//   TScopeExit restore([&] { FUpdating = false; });
#include <exception>
#include <utility>

// Runs the action when the scope is left, normally or by an exception. An exception the action
// raises while another one is leaving the scope is dropped: the first one goes on.
template <class F> class TScopeExit {
public:
    explicit TScopeExit(F action) : FAction(std::move(action)), FExceptions(std::uncaught_exceptions()) {}
    ~TScopeExit() noexcept(false) {
        if (std::uncaught_exceptions() == FExceptions) {
            FAction();
            return;
        }
        try {
            FAction();
        } catch (...) {
        }
    }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    F FAction;
    int FExceptions;
};

// Runs the action only when the scope is left by an exception (an exception of its own is
// dropped).
template <class F> class TScopeFail {
public:
    explicit TScopeFail(F action) : FAction(std::move(action)), FExceptions(std::uncaught_exceptions()) {}
    ~TScopeFail() {
        if (std::uncaught_exceptions() == FExceptions) return;
        try {
            FAction();
        } catch (...) {
        }
    }
    TScopeFail(const TScopeFail&) = delete;
    TScopeFail& operator=(const TScopeFail&) = delete;

private:
    F FAction;
    int FExceptions;
};
