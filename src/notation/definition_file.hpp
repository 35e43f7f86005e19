// notation/definition_file: preloading printer strings from a text file.
//
// A definition file holds NAME=value lines: INIT, LINE, ENDP and ALT-0 to
// ALT-9 (recognised by their first characters, in any case), each value in
// printer string notation. Empty lines and lines beginning with "*" are
// skipped. Any fault ends the run with a report that names the line.
#pragma once

#include <string_view>

#include "core/resident_file.hpp"
#include "core/string_table.hpp"

namespace notation {

// Applies every line of the file named `name` (".KVX" appended when it holds
// no period) to the slots; returns only when the whole file was applied.
void load_definition_file(std::string_view name, core::ResidentHeader& header, core::StringArea& area,
                          core::SlotTexts& texts);

// The message row, then "<reason> in line <number>." and abnormal termination.
[[noreturn]] void report_line_error(std::string_view message, std::string_view reason, int line_number);

}  // namespace notation
