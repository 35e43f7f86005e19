// screen/safe_text: text from outside the program, made harmless for a
// terminal.
//
// A line of a definition file, a file name or an argument may hold bytes that
// a terminal takes as commands (an escape sequence can set its title, its
// colours, or worse). Every such text that kvxcfg writes to the terminal, to
// standard output in the line phase or to standard error, goes through
// safe_text first: each character that the locale (LC_CTYPE from the
// environment) decodes and can show stands as it is; every other byte (C0
// and C1 controls, DEL, bytes that do not decode) shows as its PC glyph, one
// column each, so a caret under a text stays under the same character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace screen {

// `text` as above. The line feed stands as itself (the end of a row); a PC
// glyph that the locale cannot encode in one column shows as '?'.
std::string safe_text(std::string_view text);

// A text from outside that stands inside one row of a message (an argument,
// a printer string's text): as safe_text, and a line feed in it shows as its
// glyph too, so the row stays one line. The result stays as it is when it
// goes through safe_text again.
std::string safe_row(std::string_view text);

// The columns that `text` takes on the terminal once safe_row has made it
// harmless: a character that stands as it is takes its width (a UTF-8 "é"
// one column for its two bytes), every other byte the one column of its glyph.
std::size_t shown_columns(std::string_view text);

}  // namespace screen
