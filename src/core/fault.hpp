// core/fault: why an operation could not be done, as a value.
//
// The file operations (finding, loading and saving KVX.COM, reading a
// definition file) and the console return or raise a Fault instead of ending
// the run. The run (app/fatal) turns it into what the user is told, in the
// order of its lines, and the abnormal termination.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

enum class FaultKind : std::uint8_t {
    resident_missing,      // KVX.COM in no directory searched
    resident_unreadable,   // KVX.COM could not be opened or read
    resident_not_regular,  // KVX.COM is a directory, FIFO, device ...
    resident_refused,      // KVX.COM of another version, or damaged
    resident_locked,       // another kvxcfg is editing the same KVX.COM
    resident_ambiguous,    // a disk image holds more than one KVX.COM (a usage error: status 2)
    image_unusable,        // a disk image cannot be read, or mtools is missing
    save_no_room,          // the strings would run past the end of the 64 KB
    save_refused,          // a header the load would refuse is not written
    save_failed,           // a step of the save failed; KVX.COM is as it was
    save_changed_on_disk,  // another program changed KVX.COM since the load
    definitions_unopened,  // the definition file could not be opened
    definitions_unreadable,// a read of the definition file failed
    definitions_line,      // a line of the definition file is wrong
    definitions_program,   // the definition file is a program file (KVX.COM, binary)
    terminal_unavailable,  // the full screen could not be opened
    input_ended,           // the keyboard has gone (end of file, hang-up)
    output_failed,         // standard output, or the test print's file, could not be written
    screen_unusable,       // the screen file of a test print cannot be read or printed
    picture_refused,       // a preview's picture cannot be drawn (its fonts missing ...)
    library_missing,       // no printer library beside kvxcfg to list
};

enum class Stream : std::uint8_t { output, error };

// One piece of what the user is told: written as it stands, so a row ends
// with its own line feed.
struct FaultLine {
    Stream stream = Stream::output;
    std::string text;
    bool caret = false;     // blanks and a caret under a character of the row before, one blank a byte
};

struct Fault {
    FaultKind kind = FaultKind::save_failed;
    std::vector<FaultLine> lines;  // in the order they are written
    std::string path;              // the file concerned, when there is one
    int error_number = 0;          // errno of the call that failed, 0 when none
};

// A fault whose only line is `row` and a line feed on standard output.
Fault fault_with_row(FaultKind kind, std::string_view row, std::string path = {});

// The line that gives the reason of a failed call of the system's file
// services, on standard error: "kvxcfg: <what> <path>: <strerror>".
FaultLine reason_line(std::string_view what, std::string_view path, int error_number);
// A line of its own on standard error: "kvxcfg: <text>".
FaultLine note_line(std::string_view text);
// A fault whose only line is reason_line(what, path, error_number).
Fault fault_with_reason(FaultKind kind, std::string_view what, std::string path, int error_number);

}  // namespace core
