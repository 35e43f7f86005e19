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

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "notation/definition_file.hpp"

namespace app {

struct LibraryFile {
    std::string name;  // the file's name without ".KVX": "EPS10"
    std::string path;  // the full path, as the loader opens it
};

// The folder that holds the running executable; empty when it is not known.
std::string executable_folder();

// The library's folder; empty when there is none.
std::string printer_library_folder();
// The library's files, by name; none when there is no folder.
std::vector<LibraryFile> printer_library();
// The file that --printer NAME means: the name in any letter case, with or
// without ".KVX".
const LibraryFile* find_printer(std::span<const LibraryFile> library, std::string_view name);
// The names, "DIABLO, EPS10, ...", for a message.
std::string printer_names(std::span<const LibraryFile> library);

// The tags of the definition file `path`, as its load reads them (into
// settings of its own: nothing of the run changes); empty ones when it cannot
// be read or has a fault, and then `why` (when given) says why in one line:
// "Invalid ALTernate code in line 2.".
notation::DefinitionTags read_definition_tags(const std::string& path, std::string* why = nullptr);

}  // namespace app
