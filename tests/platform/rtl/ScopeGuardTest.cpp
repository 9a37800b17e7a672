/*
 * Counts the actions of scope guards, or lets them throw, to fix when they run and what becomes of
 * an exception raised inside one. TScopeExit acts on both ways out of a scope, TScopeFail just
 * when its own scope is left by an exception.
 */
#include "platform/rtl/ScopeGuard.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

void Leave(bool fail, int& exits, int& fails) {
    TScopeExit exit([&] { ++exits; });
    TScopeFail undo([&] { ++fails; });
    if (fail) throw std::runtime_error("failed");
}

TEST(ScopeGuard, ExitRunsAlwaysFailOnlyOnAnException) {
    int exits = 0, fails = 0;
    Leave(false, exits, fails);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(fails, 0);
    EXPECT_THROW(Leave(true, exits, fails), std::runtime_error);
    EXPECT_EQ(exits, 2);
    EXPECT_EQ(fails, 1);
}

TEST(ScopeGuard, AnUndoThatFailsOnTheNormalPathRaises) {
    auto leave = [] { TScopeExit exit([] { throw std::logic_error("undo failed"); }); };
    EXPECT_THROW(leave(), std::logic_error);
}

TEST(ScopeGuard, WhileUnwindingTheFirstExceptionGoesOn) {
    auto leave = [] {
        // Both guards run while 'first' unwinds. An exception leaving a destructor at that moment
        // would end the program through std::terminate, so theirs must be swallowed.
        TScopeExit exit([] { throw std::logic_error("undo failed"); });
        TScopeFail undo([] { throw std::logic_error("undo failed"); });
        throw std::runtime_error("first");
    };
    EXPECT_THROW(leave(), std::runtime_error);
}

// A guard made while an exception unwinds (in a destructor) tells its own scope's way out.
struct TCleanup {
    int& Fails;
    ~TCleanup() { TScopeFail undo([this] { ++Fails; }); }
};

TEST(ScopeGuard, DuringUnwindingOnlyTheGuardsOwnScopeCounts) {
    int fails = 0;
    try {
        // Destroyed by the unwinding, so its guard is made with an exception already in flight;
        // the guard's own scope still ends normally and fails stays 0.
        TCleanup cleanup{fails};
        throw std::runtime_error("outer");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(fails, 0);
}

} // namespace
