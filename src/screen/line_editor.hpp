// screen/line_editor: one line of text edited in a window on one row.
//
// The window is `width` cells from where the cursor stands at the call; it
// scrolls so that the cursor stays inside. Keys and pasted text come from
// console_read_input.
// Enter ends with the text as edited, Esc with the text as it was at entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "screen/console.hpp"

namespace screen {

// Insert (true, the start of the run) or overwrite; Ins switches it and it
// lasts from one edit to the next.
void set_insert_mode(bool on);

// ---- the edit itself, without the screen ------------------------------------
// edit_line keeps one of these and applies each key read to it.
struct LineEdit {
    std::string text;         // as edited so far
    std::string saved;        // as at entry; Esc puts it back
    std::size_t pos = 0;      // cursor index, 0..text.size()
    std::size_t max_len = 0;  // typing stops at this length
    bool insert = true;       // insert or overwrite mode
};

// An edit of `text` with the cursor behind it.
LineEdit start_line_edit(std::string text, int max_len, bool insert);
// True when a character typed now would be refused: the text is max_len
// long and the character would not overwrite one of it.
bool typing_refused(const LineEdit& edit);
// Acts on one key, or types one pasted character; true when the key ends the
// edit (Enter, Esc).
bool apply_line_key(LineEdit& edit, ConsoleKey key);

// ---- the edit on the screen ---------------------------------------------------

// What a caller does between the keys of an edit: `before_key` sees the text
// before the window is drawn for the next key (it may write elsewhere on the
// screen); a typed key for which `take_key` is true is the caller's, and the
// edit leaves it alone (the caller may have changed the edit's text and
// cursor itself).
struct EditHooks {
    std::function<void(std::string_view text)> before_key;
    std::function<bool(std::uint16_t key, LineEdit& edit)> take_key;
};

// Edits `text`; typing stops at max_len characters (a longer text given
// stays whole until shortened). Returns the edited text.
std::string edit_line(std::string text, int max_len, int width, const EditHooks& hooks = {});

}  // namespace screen
