// What std::terminate does in kvxcfg: one line on standard error, then abort.
//
// The C++ runtime's default handler names the exception's type through its
// demangler, some 37 KB of every static link. Defining that handler here
// means the runtime's own, and with it the demangler, is never linked. The
// terminal has been given back before an exception leaves the main procedure.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

void write_error(const char* text) {
    // Nothing is left to do when standard error cannot be written.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
}

}  // namespace

// "kvxcfg: ended by an uncaught exception", then ": " and what() for a std::exception.
void __gnu_cxx::__verbose_terminate_handler() {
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
