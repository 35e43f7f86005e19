// notation/print_findings: the page model's judgements of a whole print,
// in words a user acts on.
//
// Each finding names the string it concerns and the byte that causes it
// (or the string that lacks what would cure it) and says what to add:
// bytes 80-FF printed from a table without the PC's box drawing, bytes
// 80-9F taken as control codes, rows wider than the printable line, a print
// longer than the page, a page left in a page printer, a state the next job
// inherits, a LINE that does not return or does not feed.
#pragma once

#include <string>
#include <vector>

#include "notation/page_model.hpp"

namespace notation {

enum class FindingKind : std::uint8_t {
    box_table,       // 80-FF from a table without box drawing
    upper_controls,  // 80-9F taken as control codes
    too_wide,        // columns past the printable line
    too_long,        // the print goes on on page 2
    page_kept,       // a page printer keeps the last page
    left_over,       // a state the next job inherits
    overprint,       // LINE feeds no line
    run_on,          // LINE returns no carriage
};

struct Finding {
    FindingKind kind = FindingKind::box_table;
    Origin origin;     // the byte that causes it; power_on: the string lacks the cure
    std::string text;  // one sentence or two, the string and the byte named first
};

std::vector<Finding> print_findings(const PageModel& model);
// "INIT byte 4", "LINE", "row 3, column 80": where an origin stands, bytes and
// rows counted from 1.
std::string origin_text(const Origin& origin);
// The findings, one line each, or "No findings." for a clean print.
std::vector<std::string> findings_lines(const std::vector<Finding>& findings);

}  // namespace notation
