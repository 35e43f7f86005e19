// What std::terminate does in kvxcfg: the terminal given back, one line on
// standard error, then abort.
//
// An exception that nothing caught, or one thrown where none may leave,
// ends the run with "kvxcfg: ended by an uncaught exception" and, for a
// std::exception, ": " and its what(), in place of the C++ runtime's message.
// The main procedure gives the terminal back before it lets an exception go;
// an end that comes without it finds the full screen still open, and the
// line would be lost on it.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>

#include "screen/terminal.hpp"

namespace {

void write_error(const char* text) {
    // Nothing is left to do when standard error cannot be written.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
}

}  // namespace

void __gnu_cxx::__verbose_terminate_handler() {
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
