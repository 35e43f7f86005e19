#include "app/fatal.hpp"

#include "screen/console.hpp"

namespace app {

int report_fault(const core::Fault& fault) {
    screen::console_leave();
    for (const core::FaultLine& line : fault.lines) {
        if (line.stream == core::Stream::output && line.has_name) {
            screen::standard_output_name(line.text);
        } else if (line.stream == core::Stream::output) {
            screen::standard_output(line.text);
        } else {
            screen::standard_error(line.text);
        }
    }
    if (fault.kind == core::FaultKind::resident_ambiguous) return exit_usage;
    screen::standard_error("Abnormal program termination\r\n");
    return exit_abnormal;
}

void end_on_fault(std::optional<core::Fault> fault) {
    if (fault) throw std::move(*fault);
}

void end_on_output_error() {
    if (const int error = screen::standard_output_error(); error != 0)
        throw core::fault_with_reason(core::FaultKind::output_failed, "cannot write", "standard output", error);
}

}  // namespace app
