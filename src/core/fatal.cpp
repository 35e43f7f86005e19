/*
 * Ends a run by an exception rather than exit(), so the destructors of the callers' local objects
 * still run on the way out.
 */
#include "core/fatal.hpp"

#include <string>

#include "screen/console.hpp"

namespace core {

void abnormal_termination() {
    screen::console_leave();
    screen::standard_error("Abnormal program termination\r\n");
    throw RunEnd{exit_abnormal};
}

void fail_with(std::string_view message) {
    std::string line(message);
    line.push_back('\n');
    screen::standard_output(line);
    abnormal_termination();
}

}  // namespace core
