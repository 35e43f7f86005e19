// screen/line_editor: one line of text edited in a window on one row.
//
// The window is `width` cells from (x0, y0), where the cursor stood when
// edit_line was called. `first` is the index of the character in the window's
// first cell; before every key the window scrolls so that the cursor (pos,
// 0..len) lies inside it, and the whole window is drawn again: the text in
// editor_attr, the cells behind it blanks in attribute 7. Unchanged cells are
// written with the values they already hold, so the terminal sends only what
// really changed.
//
// Keys are PC key codes (screen/keys). A key without a character
// acts by its scan code, every other key by its character. Pasted text is
// typed character by character, its line ends dropped. While it waits for a
// key the terminal's cursor shows the mode: underline to insert, block to
// overwrite.
#include "screen/line_editor.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "screen/console.hpp"
#include "screen/keys.hpp"
#include "screen/output.hpp"

namespace screen {

namespace {

// Insert (true) or overwrite mode as the user left it. Program-wide: it lasts
// from one edit to the next, whichever field of whichever screen is edited.
bool insert_on = true;

// Blank, tab, slash, backslash, double quote, apostrophe, back quote.
constexpr std::string_view word_delimiters{" \t/\\\"'`"};

// Where the edit is shown.
struct Window {
    std::size_t first = 0;    // index shown in the window's first cell, 0..pos
    std::size_t width = 1;    // cells of the window, at least 1
    int x0 = 1;               // column of the window's first cell, 1..80
    int y0 = 1;               // row of the window, 1..25
};

void delete_char(std::string& text, std::size_t place) {
    if (place < text.size()) text.erase(place, 1);
}

void insert_char(std::string& text, std::size_t place, char ch) {
    text.insert(std::min(place, text.size()), 1, ch);
}

// ---- model -------------------------------------------------------------------

bool is_word_delimiter(char ch) { return word_delimiters.find(ch) != std::string_view::npos; }

// The end of the text counts as a delimiter (the scans of word left need it).
bool delimiter_at(const LineEdit& ed, std::size_t place) {
    return place >= ed.text.size() || is_word_delimiter(ed.text[place]);
}

// Onto the first character of the next word, or behind the text.
void word_right(LineEdit& ed) {
    const std::size_t len = ed.text.size();
    while (ed.pos < len && !is_word_delimiter(ed.text[ed.pos])) ++ed.pos;
    while (ed.pos < len && is_word_delimiter(ed.text[ed.pos])) ++ed.pos;
}

// Onto the first character of the word before (of the last word when the
// cursor stands behind it). The character at index 0 is never examined, so
// the scans that reach it leave the cursor at 0.
void word_left(LineEdit& ed) {
    while (ed.pos > 0 && !delimiter_at(ed, ed.pos)) --ed.pos;
    while (ed.pos > 0 && delimiter_at(ed, ed.pos)) --ed.pos;
    while (ed.pos > 0 && !delimiter_at(ed, ed.pos)) --ed.pos;
    if (ed.pos > 0) ++ed.pos;
}

void delete_at_cursor(LineEdit& ed) {
    if (ed.pos < ed.text.size()) delete_char(ed.text, ed.pos);
}

void backspace(LineEdit& ed) {
    if (ed.pos == 0) return;
    --ed.pos;
    delete_char(ed.text, ed.pos);
}

// Below max_len a character is inserted or overwritten; at max_len only
// overwriting inside the text still takes it.
void type_char(LineEdit& ed, char ch) {
    const bool inside = ed.pos < ed.text.size();
    if (typing_refused(ed)) return;
    if (ed.insert) {
        insert_char(ed.text, ed.pos, ch);
    } else if (inside) {
        ed.text[ed.pos] = ch;
    } else {
        ed.text.push_back(ch);
    }
    ++ed.pos;
}

// ---- input -------------------------------------------------------------------

// A key without a character.
void apply_char_less_key(LineEdit& ed, std::uint16_t code) {
    switch (code) {
    case key::home: ed.pos = 0; break;
    case key::left:
        if (ed.pos > 0) --ed.pos;
        break;
    case key::right:
        if (ed.pos < ed.text.size()) ++ed.pos;
        break;
    case key::end: ed.pos = ed.text.size(); break;
    case key::ins: ed.insert = !ed.insert; break;
    case key::del: delete_at_cursor(ed); break;
    case key::ctrl_left: word_left(ed); break;
    case key::ctrl_right: word_right(ed); break;
    default: break;  // Up, Down, function keys, Alt combinations, Ctrl-Break
    }
}

// Acts on one key; true when it ends the editing (Enter, Esc).
bool apply_key(LineEdit& ed, std::uint16_t code) {
    const std::uint8_t ch = key::char_of(code);
    if (ch == 0) {
        apply_char_less_key(ed, code);
        return false;
    }
    switch (ch) {
    case key::backspace: backspace(ed); return false;
    case key::enter: return true;
    case key::ctrl_y:
        ed.text.clear();
        ed.pos = 0;
        return false;
    case key::esc:
        ed.text = ed.saved;
        return true;
    default: type_char(ed, static_cast<char>(ch)); return false;
    }
}

// A pasted character is typed like a typed one (so max_len holds), however
// it would act as a key: a paste never ends the editing.
void paste_char(LineEdit& ed, std::uint16_t code) {
    const std::uint8_t ch = key::char_of(code);
    if (ch == 0 || ch == '\r' || ch == '\n') return;  // keys, and the line ends of the text
    type_char(ed, static_cast<char>(ch));
}

// ---- drawing -----------------------------------------------------------------

// Keeps the cursor inside the window. Behind the end of a text at least width
// long the window shows its last width - 1 characters and a blank cursor cell.
void scroll(Window& window, std::size_t pos) {
    if (pos < window.first) {
        window.first = pos;
    } else if (pos >= window.first + window.width) {
        window.first = pos - window.width + 1;
    }
}

// The whole window from the text's index `first` on, then the cursor.
void draw(const Window& window, const LineEdit& ed) {
    const std::string_view tail = std::string_view(ed.text).substr(window.first);
    if (tail.size() < window.width) {
        console_goto(window.x0, window.y0);
        put_text_in(tail, editor_attr);
        write_char_repeat(' ', static_cast<int>(window.width - tail.size()), blank_attr);
    } else {
        write_at(window.x0, window.y0, tail.substr(0, window.width), editor_attr);
    }
    console_goto(window.x0 + static_cast<int>(ed.pos - window.first), window.y0);
}

}  // namespace

void set_insert_mode(bool on) { insert_on = on; }

LineEdit start_line_edit(std::string text, int max_len, bool insert) {
    LineEdit ed;
    ed.saved = text;
    ed.text = std::move(text);
    ed.pos = ed.text.size();
    ed.max_len = static_cast<std::size_t>(std::max(max_len, 0));
    ed.insert = insert;
    return ed;
}

bool typing_refused(const LineEdit& ed) {
    return ed.text.size() >= ed.max_len && (ed.insert || ed.pos >= ed.text.size());
}

bool apply_line_key(LineEdit& ed, ConsoleKey key) {
    if (!key.pasted) return apply_key(ed, key.code);
    paste_char(ed, key.code);
    return false;
}

std::string edit_line(std::string text, int max_len, int width, const EditHooks& hooks) {
    LineEdit ed = start_line_edit(std::move(text), max_len, insert_on);
    Window window;
    window.width = static_cast<std::size_t>(std::max(width, 1));  // the cursor needs a cell
    window.x0 = console_column();
    window.y0 = console_row();
    bool done = false;
    while (!done) {
        scroll(window, ed.pos);
        if (hooks.before_key) hooks.before_key(ed.text);
        draw(window, ed);
        console_cursor_shape(ed.insert ? CursorShape::insert : CursorShape::overwrite);
        const ConsoleKey key = console_read_input();
        if (!key.pasted && hooks.take_key && hooks.take_key(key.code, ed)) continue;
        done = apply_line_key(ed, key);
        insert_on = ed.insert;
    }
    console_cursor_shape(CursorShape::normal);
    return std::move(ed.text);
}

}  // namespace screen
