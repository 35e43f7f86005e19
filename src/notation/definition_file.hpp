// notation/definition_file: preloading printer strings from a text file.
//
// A definition file holds NAME=value lines: INIT, LINE, ENDP and ALT-0 to
// ALT-9 (recognised by their first characters, in any case), each value in
// printer string notation, and the options by their whole names (any case),
// each value as --set takes it. Empty lines and lines beginning with "*" are
// skipped. A file with a fault changes nothing: the fault carries the report
// that names the line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fault.hpp"
#include "core/file_descriptor.hpp"
#include "core/settings.hpp"
#include "core/string_table.hpp"
#include "notation/setting_names.hpp"

namespace notation {

// What the family and title comment lines of a definition file say
// ("* family: escp", "* title: ..."; the first of each); empty when it has none.
struct DefinitionTags {
    std::string family;  // as written: "escp"
    std::string title;
};

// A definition file opened for reading.
struct DefinitionFile {
    core::Fd file;
    std::string path;        // the name it was opened under
    std::string shown_name;  // the name as reports show it: in upper case, ".KVX" added
    DefinitionTags tags;     // the comment lines' tags, as apply_definition_file read them
};

// Opens the file named `name` (".KVX" appended when it holds no period), else
// the same name in another letter case; the fault ("Unable to open ...")
// when there is none that can be read. The open does not wait for a FIFO's
// writer: a FIFO that none has open reads as an empty file.
[[nodiscard]] std::optional<core::Fault> open_definition_file(std::string_view name, DefinitionFile& opened);
// The row shown once the file is open, before its lines are applied (below
// an empty row, in the line phase); without its line feed.
std::string reading_row(std::string_view shown_name);
// Applies the lines of the open file to the settings: every line is checked
// in order, and once the file has ended each slot and option it names holds
// the value of the last line that names it. The fault of a program file (see
// program_check_bytes), of the first line that cannot be applied, or of a
// read that fails, with the settings left as they were.
[[nodiscard]] std::optional<core::Fault> apply_definition_file(DefinitionFile& opened, core::Settings& settings);

// The tag of one definition line: the text after "* NAME:" (NAME in any
// case) with its blanks trimmed, when the line is that comment.
std::optional<std::string> definition_tag(std::string_view line, std::string_view name);

// ---- the parts of the loader ------------------------------------------------

// What is wrong with a definition line.
enum class Reason : std::uint8_t {
    missing_equal_sign,
    parse_error,
    invalid_alternate,   // "ALT-" followed by anything but a digit
    unknown_definition,
    definition_too_long, // a value text of more than 79 characters
    invalid_option_value,
};
// The reason as the report's second row names it ("Missing equal sign", ...).
std::string_view reason_text(Reason reason);

struct LineFault {
    int line = 0;             // line number, from 1
    Reason reason = Reason::missing_equal_sign;
    std::size_t column = 0;   // parse errors: index of the offending character in the value text
    const NamedSetting* option = nullptr;  // invalid_option_value: the option named
};

// Applies one line (its line feed removed) to the slots: an empty line and a
// comment change nothing, a good definition line replaces its slot's bytes
// and text. A bad line changes nothing and gives its fault.
std::optional<LineFault> apply_definition_line(std::string_view line, int line_number, core::Settings& settings);
// What the user is told of a bad line: the line or its value (with a caret
// under a parse error, the valid names, or what an option takes), then
// "<reason> in line <number>.".
core::Fault line_fault(const LineFault& fault, std::string_view line, std::string path);
// The rows of that report before its last one.
std::vector<core::FaultLine> line_rows(const LineFault& fault, std::string_view line);

// Reads a definition file's lines: at most 99 characters a read, up to and
// including a line feed; carriage returns are dropped wherever they stand and
// a byte 26 ends the file. The file comes in blocks, and each read is
// gathered in `line`.
constexpr std::size_t max_line_read = 99;  // characters taken by one read
struct LineReader {
    // Like ::read: bytes read into the span, 0 at the end of the file, -1 on failure.
    std::function<std::ptrdiff_t(std::span<char>)> read;
    std::string_view text;       // the last read's characters (in `line`), its line feed left out
    bool line_fed = false;       // the last read ended with a line feed
    std::array<char, 65536> buffer;  // filled by read before any byte of it is used
    std::size_t pos = 0;         // next byte of buffer to look at
    std::size_t filled = 0;      // bytes of buffer holding data, up to a byte 26
    bool ended = false;          // end of file or byte 26 seen: no more reads
    bool failed = false;         // a read failed
    int error_number = 0;        // errno of the read that failed
    std::array<char, max_line_read> line;  // a read gathered byte by byte
};
enum class ReadStatus : std::uint8_t { line, end, failed };
// Makes `reader` read the open file `fd` (which it does not own).
void read_from_file(LineReader& reader, int fd);
// The next read into reader.text and reader.line_fed.
ReadStatus read_definition_line(LineReader& reader);

// Applies the lines that `reader` (a new one) gives, as above, and notes
// the tags of its comment lines in `tags`; a failed read is reported under
// the name `shown_name`.
// A file that the load of KVX.COM accepts, or that holds a NUL byte in its
// first 512 bytes on a line that is no comment, is refused as a program file
// before any line is read (the fault names it by `path`).
constexpr std::size_t program_check_bytes = 512;
[[nodiscard]] std::optional<core::Fault> apply_definition_file(std::string_view shown_name, std::string_view path,
                                                               LineReader& reader, core::Settings& settings,
                                                               DefinitionTags& tags);

}  // namespace notation
