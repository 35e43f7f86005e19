#include "app/fatal.hpp"

#include <algorithm>

#include "screen/console.hpp"

namespace app {

namespace {

// The fault's lines where the full screen's run writes them.
void report_on_streams(const core::Fault& fault) {
    for (const core::FaultLine& line : fault.lines) {
        if (line.stream == core::Stream::output) {
            screen::standard_output_name(line.text);
        } else {
            screen::standard_error(line.text);
        }
    }
}

constexpr std::string_view prefix = "kvxcfg: ";

// Each line of `text`, behind the prefix unless `noted` and it has it already.
std::string prefixed_lines(std::string_view text, bool noted) {
    std::string lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        if (!line.empty()) lines.append(noted && line.starts_with(prefix) ? "" : prefix).append(line).push_back('\n');
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

// The fault's lines on standard error, in order: the rows meant for standard
// output (which may quote anything) each behind "kvxcfg: ", the program's
// notes as they are where they carry it (a list under a note gets it too).
void report_to_script(const core::Fault& fault) {
    for (const core::FaultLine& line : fault.lines)
        screen::standard_error(prefixed_lines(line.text, line.stream == core::Stream::error));
}

}  // namespace

std::string script_lines(std::string_view rows) { return prefixed_lines(rows, false); }

int report_fault(const core::Fault& fault, Channel channel) {
    screen::console_leave();
    channel == Channel::script ? report_to_script(fault) : report_on_streams(fault);
    if (fault.kind == core::FaultKind::resident_ambiguous) return exit_usage;
    screen::standard_error_own(channel == Channel::script ? "kvxcfg: Abnormal program termination\n"
                                                          : "Abnormal program termination\r\n");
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
