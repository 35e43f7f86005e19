// app/printer_library: the definition files shipped for common printers.
//
// The library is a folder of ordinary definition files (EPS10.KVX,
// PCLPORT.KVX, ...), each naming its printer family and a one-line title in
// two comment lines:
//
//     * family: escp
//     * title: Epson ESC/P 9-pin, 10 cpi, 1/6 inch lines, PC graphics characters
//
// kvxcfg finds the folder beside its own executable: ../share/kvxcfg/printers
// when installed (under any prefix), else the "printers" link that the build
// tree holds to the project's printers folder.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "notation/printer_codes.hpp"

namespace app {

// What the family and title comment lines of a definition file say; empty
// when it has none.
struct DefinitionTags {
    std::string family;  // as written: "escp"
    std::string title;
};

struct LibraryFile {
    std::string name;  // the file's name without ".KVX": "EPS10"
    std::string path;  // the full path, as the loader opens it
    DefinitionTags tags;
};

// The library's folder; empty when there is none.
std::string printer_library_folder();
// The library's files, by name; none when there is no folder.
std::vector<LibraryFile> printer_library();
// The file that --printer NAME means: the name in any letter case, with or
// without ".KVX".
const LibraryFile* find_printer(std::span<const LibraryFile> library, std::string_view name);
// The names, "DIABLO, EPS10, ...", for a message.
std::string printer_names(std::span<const LibraryFile> library);

// The family to decode for: `given` (--family), else the one the definition
// file names in its family line, else ascii. In the last case `note` is the
// line for standard error that says how to choose one.
notation::Family decoding_family(std::optional<notation::Family> given, const std::optional<std::string>& definition_file,
                                 std::string& note);

// The tag of one definition line: the text after "* NAME:" with its blanks
// trimmed, when the line is that comment.
std::optional<std::string> definition_tag(std::string_view line, std::string_view name);
// The tags of the definition file `name` (opened as the loader opens it);
// empty ones when it cannot be read (the load says why) or is no regular
// file (a pipe that the load has read to its end).
DefinitionTags read_definition_tags(std::string_view name);

}  // namespace app
