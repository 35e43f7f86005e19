// app/terminate_handler: the handler that std::set_terminate installs.
//
// The main procedure gives the terminal back before it lets an exception go;
// an end that comes without it finds the full screen still open, and the
// line would be lost on it, so the handler gives it back first (at once, as a
// fatal signal does). It writes with write(2) alone: the end may come from
// anywhere, standard output's buffers included.
#include "app/terminate_handler.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>

#include "screen/terminal.hpp"

namespace app {

namespace {

void write_error(const char* text) {
    // Nothing is left to do when standard error cannot be written.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
}

[[noreturn]] void end_by_uncaught_exception() {
    screen::terminal::give_back_at_once();
    write_error("kvxcfg: ended by an uncaught exception");
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            write_error(": ");
            write_error(e.what());
        } catch (...) {
        }
    }
    write_error("\n");
    std::abort();
}

}  // namespace

void install_terminate_handler() { std::set_terminate(end_by_uncaught_exception); }

}  // namespace app
