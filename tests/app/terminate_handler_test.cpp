#include "app/terminate_handler.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

namespace {

void throw_error(const char* what) { throw std::runtime_error(what); }
void throw_other() { throw 42; }

// An exception that reaches a function that lets none leave: std::terminate
// with the exception current, as for one that leaves main.
void let_none_leave(void (*thrower)()) noexcept { thrower(); }

// One line on standard error, what() of a std::exception behind the colon and
// nothing for any other exception, then an abort (the run's status is
// SIGABRT's).
TEST(TerminateHandler, OneLineThenAbort) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            app::install_terminate_handler();
            let_none_leave([] { throw_error("out of slots"); });
        },
        ::testing::KilledBySignal(SIGABRT), "^kvxcfg: ended by an uncaught exception: out of slots\n$");
    EXPECT_EXIT(
        {
            app::install_terminate_handler();
            let_none_leave(throw_other);
        },
        ::testing::KilledBySignal(SIGABRT), "^kvxcfg: ended by an uncaught exception\n$");
    EXPECT_EXIT(
        {
            app::install_terminate_handler();
            std::terminate();
        },
        ::testing::KilledBySignal(SIGABRT), "^kvxcfg: ended by an uncaught exception\n$");
}

}  // namespace
