/*
 * Builds Fault values and their text without writing anything; the line feed is added here because
 * lines are later written as they stand. The reason builders stack: fault_with_reason calls
 * reason_line, which leaves the prefix and line feed to note_line.
 */
#include "core/fault.hpp"

#include <cstring>
#include <string_view>

namespace core {

Fault fault_with_row(FaultKind kind, std::string_view row, std::string path) {
    std::string text(row);
    text.push_back('\n');
    return Fault{kind, {FaultLine{Stream::output, std::move(text)}}, std::move(path), 0};
}

FaultLine note_line(std::string_view text) {
    std::string line = "kvxcfg: ";
    line.append(text);
    line.push_back('\n');
    return FaultLine{Stream::error, std::move(line)};
}

FaultLine reason_line(std::string_view what, std::string_view path, int error_number) {
    std::string text(what);
    text.push_back(' ');
    text.append(path);
    text.append(": ");
    text.append(std::strerror(error_number));
    return note_line(text);
}

Fault fault_with_reason(FaultKind kind, std::string_view what, std::string path, int error_number) {
    // The line is built first because the return below moves path away.
    FaultLine line = reason_line(what, path, error_number);
    return Fault{kind, {std::move(line)}, std::move(path), error_number};
}

}  // namespace core
