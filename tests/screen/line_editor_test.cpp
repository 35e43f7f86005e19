/*
 * Drives the line editor with scripted keys and compares the returned text, the cursor and the
 * screen cells with those expected. The LineEditor tests run on a headless screen: open_window
 * prepares a marked window, a queue or a callback supplies the keys, and edit_line draws into the
 * grid that is then read back. The LineEdit tests need no screen and pass keys straight to
 * apply_line_key, whose result tells whether the edit has ended. Output mode and insert mode
 * outlive a single edit, so they are set before an edit or carried over on purpose.
 */
#include "screen/line_editor.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "screen/output.hpp"
#include "support/headless.hpp"

using namespace kvxtest;

namespace {

constexpr int window_row = 9;
constexpr std::uint16_t key_alt_x = key::scan(45);
constexpr std::uint16_t key_ctrl_break = 0;

// 100 printable characters, no two alike within any 90 in a row.
std::string long_text() {
    std::string text;
    // The codes run from 33 to 122 and start again at i = 90. A window scrolled by one cell too
    // many therefore differs from the expected one, and since no blank occurs in the text, a blank
    // in the window lies behind its end.
    for (int i = 0; i < 100; ++i) text.push_back(static_cast<char>(33 + i % 90));
    return text;
}

// A count of 0 gives an empty list, which the word cases that start at index 0 depend on.
std::vector<std::uint16_t> repeat(std::uint16_t key, int count) { return std::vector<std::uint16_t>(count, key); }

// Joins single keys and repeated runs into one script, keeping the order of the parts.
std::vector<std::uint16_t> concat(std::initializer_list<std::vector<std::uint16_t>> parts) {
    std::vector<std::uint16_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The window's attributes as text: 'T' for editor_attr, '.' for 7, '?' else.
std::string window_attrs(int column, int width) {
    std::string attrs;
    for (int i = 0; i < width; ++i) {
        const std::uint8_t a = cell_at(column + i, window_row).attr;
        // An unexpected attribute becomes '?', which no expected string contains, so it fails the
        // comparison at the very cell where it stands.
        attrs.push_back(a == screen::editor_attr ? 'T' : a == screen::blank_attr ? '.' : '?');
    }
    return attrs;
}

// The expected counterpart of window_attrs: text cells first, then blanks. The two counts must add
// up to the window's width, or the strings differ in length and the case fails.
std::string attrs(std::size_t text_cells, std::size_t blank_cells) {
    return std::string(text_cells, 'T') + std::string(blank_cells, '.');
}

class LineEditor : public Headless {
protected:
    // The variable belongs to the whole process, so without this the last mode used here would
    // leak into tests that run later.
    void TearDown() override {
        unsetenv("BIOS");
        Headless::TearDown();
    }

    // A fresh full screen in the output mode `bios` selects, with a '#' in
    // the cells just before and after the window, and the cursor at its start.
    void open_window(const char* bios, int column, int width) {
        if (bios) setenv("BIOS", bios, 1); else unsetenv("BIOS");
        // The output mode is kept once chosen. The reset has to come after the variable is set and
        // before the next write, or the window would be drawn in the mode of the previous case.
        screen::output_reset();
        screen::console_clear();
        // Both markers must lie on the screen, which limits the window: at column 2 and width 78
        // they take columns 1 and 80, the outermost ones.
        screen::grid().cells[screen::cell_index(column - 1, window_row)] = {'#', 7};
        screen::grid().cells[screen::cell_index(column + width, window_row)] = {'#', 7};
        // edit_line is given no position and starts its window at the cursor, so this must come
        // last, after everything that may move the cursor.
        screen::console_goto(column, window_row);
    }

    void queue(const std::vector<std::uint16_t>& codes) {
        for (std::uint16_t k : codes) keys({k});
    }
};

// Each case ends with Enter or Esc; the window and cursor are those of the
// last drawing, the one the user saw when pressing it.
struct EditCase {
    const char* what;
    std::string text;
    // May be less than the length of the starting text. Such a text is kept whole, but it cannot
    // grow until it has become shorter than this.
    int max_len;
    // Also picks the place on the screen: 78 means column 2, any other width column 20.
    int width;
    bool insert;
    std::vector<std::uint16_t> keys;
    // What edit_line returns. After Esc this is the starting text, although the window still shows
    // the edited one: "abc" with Backspace, 'z', Esc returns "abc" under a window of "abz".
    std::string result;
    int cursor;          // cells from the window's first one
    std::string window;  // characters of the window
    std::string attrs;   // see window_attrs
};

// The window scrolls just far enough to hold the cursor, which needs a cell of its own behind the
// end. With 100 characters in 78 cells the cursor index 100 takes cell 77, so the first character
// shown is 100 - 77 = 23, followed by 77 characters and a blank. After Home and 78 times Right the
// index is 78, one more than the window shows, and the first character becomes 1. Left from the
// end leaves the start at 23 and the cursor in cell 76.
std::vector<EditCase> edit_cases() {
    const std::string t = long_text();
    // Insert adds a character only while the text is shorter than max_len. "abcdef" with max_len 4
    // becomes "abcde" after Backspace; 'x' is dropped at length 5; two more Backspaces leave
    // "abc", 'x' makes it "abcx", and 'y' is dropped again. Overwrite replaces a character inside
    // the text at any length, but at the end it would have to append, so the same limit holds
    // there.
    return {
        // A text longer than the window.
        {"100 in 78 opens at the end", t, 100, 78, true, {key::enter},
         t, 77, t.substr(23) + " ", attrs(77, 1)},
        {"100 in 78 after Home", t, 100, 78, true, {key::home, key::enter},
         t, 0, t.substr(0, 78), attrs(78, 0)},
        {"100 in 78 Home End", t, 100, 78, true, {key::home, key::end, key::enter},
         t, 77, t.substr(23) + " ", attrs(77, 1)},
        {"100 in 78 Home then Right to 78 scrolls by one", t, 100, 78, true,
         concat({{key::home}, repeat(key::right, 78), {key::enter}}), t, 77, t.substr(1, 78), attrs(78, 0)},
        {"100 in 78 Left stays in the scrolled window", t, 100, 78, true, {key::left, key::enter},
         t, 76, t.substr(23) + " ", attrs(77, 1)},
        {"100 in 78 Backspace at the end", t, 100, 78, true, {key::backspace, key::enter},
         t.substr(0, 99), 76, t.substr(23, 76) + "  ", attrs(76, 2)},
        {"text over max_len: insert drops", t, 79, 78, true, {key::of_char('x'), key::home, key::of_char('y'), key::enter},
         t, 0, t.substr(0, 78), attrs(78, 0)},
        {"text over max_len: overwrite replaces inside", t, 79, 78, false,
         {key::home, key::of_char('x'), key::end, key::of_char('y'), key::enter},
         "x" + t.substr(1), 77, t.substr(23) + " ", attrs(77, 1)},
        {"text over max_len grows back only to max_len", "abcdef", 4, 10, true,
         {key::backspace, key::of_char('x'), key::backspace, key::backspace, key::of_char('x'), key::of_char('y'), key::enter},
         "abcx", 4, "abcx      ", attrs(4, 6)},

        // Width 5 and 4.
        {"width 5, five characters", "12345", 5, 5, true, {key::enter}, "12345", 4, "2345 ", attrs(4, 1)},
        {"width 5, five characters, Home", "12345", 5, 5, true, {key::home, key::enter},
         "12345", 0, "12345", attrs(5, 0)},
        {"width 4, two characters", "12", 2, 4, true, {key::enter}, "12", 2, "12  ", attrs(2, 2)},
        {"width 4, emptied", "12", 2, 4, true, {key::ctrl_y, key::enter}, "", 0, "    ", attrs(0, 4)},
        {"width 4, one character", "7", 2, 4, true, {key::home, key::enter}, "7", 0, "7   ", attrs(1, 3)},

        // Typing at and below max_len.
        {"insert at max_len drops", "12", 2, 4, true, {key::of_char('3'), key::home, key::of_char('0'), key::enter},
         "12", 0, "12  ", attrs(2, 2)},
        {"overwrite at max_len replaces inside, drops at the end", "12", 2, 4, false,
         {key::home, key::of_char('9'), key::right, key::of_char('7'), key::enter}, "92", 2, "92  ", attrs(2, 2)},
        {"overwrite below max_len appends", "1", 2, 4, false, {key::of_char('5'), key::of_char('6'), key::enter},
         "15", 2, "15  ", attrs(2, 2)},
        {"insert in the middle", "ac", 5, 5, true, {key::left, key::of_char('b'), key::enter},
         "abc", 2, "abc  ", attrs(3, 2)},
        {"tab, control and high characters are typed", "a", 10, 5, true,
         {key::of_char('\t'), key::of_char('\x01'), key::of_char('\xC9'), key::enter}, "a\t\x01\xC9", 4, "a\t\x01\xC9 ", attrs(4, 1)},

        // The ends of the text.
        {"Backspace and Left at index 0", "abc", 10, 5, true, {key::home, key::backspace, key::left, key::enter},
         "abc", 0, "abc  ", attrs(3, 2)},
        {"Right and Del behind the end", "abc", 10, 5, true, {key::right, key::del, key::enter},
         "abc", 3, "abc  ", attrs(3, 2)},
        {"Del at the start", "abc", 10, 5, true, {key::home, key::del, key::enter}, "bc", 0, "bc   ", attrs(2, 3)},
        {"keys without an action", "abc", 10, 5, true,
         {key::up, key::down, key::f7, key_alt_x, key_ctrl_break, key::enter}, "abc", 3, "abc  ", attrs(3, 2)},

        // Esc.
        {"Ctrl-Y then Esc", "abc", 10, 5, true, {key::ctrl_y, key::esc}, "abc", 0, "     ", attrs(0, 5)},
        {"Ctrl-Y then typing", "abc", 10, 5, true, {key::ctrl_y, key::of_char('x'), key::enter},
         "x", 1, "x    ", attrs(1, 4)},
        {"Esc after edits", "abc", 10, 5, true, {key::backspace, key::of_char('z'), key::esc},
         "abc", 3, "abz  ", attrs(3, 2)},
        {"empty text, Esc", "", 79, 5, true, {key::of_char('q'), key::esc}, "", 1, "q    ", attrs(1, 4)},
    };
}

TEST_F(LineEditor, KeySequencesInBothOutputModes) {
    // The expectations do not depend on the mode: direct and console output must leave the same
    // cells and the same cursor.
    for (const char* bios : {"NO", "YES"}) {
        for (const EditCase& c : edit_cases()) {
            SCOPED_TRACE(std::string(c.what) + " (BIOS=" + bios + ")");
            const int column = c.width == 78 ? 2 : 20;
            open_window(bios, column, c.width);
            // Set for each case because the mode stays as the previous edit left it.
            screen::set_insert_mode(c.insert);
            queue(c.keys);

            EXPECT_EQ(screen::edit_line(c.text, c.max_len, c.width), c.result);
            // Keys left over would mean that the edit ended before the final Enter or Esc of the
            // script.
            EXPECT_FALSE(keys_left());
            // With BIOS=YES a write leaves the cursor behind its text, so this holds only if the
            // editor places the cursor again after drawing.
            EXPECT_EQ(screen::console_column(), column + c.cursor);
            EXPECT_EQ(screen::console_row(), window_row);
            EXPECT_EQ(cells_text(column, window_row, c.width), c.window);
            EXPECT_EQ(window_attrs(column, c.width), c.attrs);
            EXPECT_EQ(cell_at(column - 1, window_row).ch, '#') << "a cell before the window was written";
            EXPECT_EQ(cell_at(column + c.width, window_row).ch, '#') << "a cell after the window was written";
        }
    }
}

// Walks the cursor across the whole text and back, one key at a time: before
// every key the cursor is inside the window and its cell shows the character
// at the cursor (a blank behind the end).
TEST_F(LineEditor, CursorStaysInsideTheScrollingWindow) {
    const std::string t = long_text();
    const struct { std::string text; int width; } cases[] = {{t, 78}, {t, 5}, {"12345", 5}, {"ab", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + ", length " + std::to_string(c.text.size()));
        const int len = static_cast<int>(c.text.size());
        const int x0 = c.width == 78 ? 2 : 20;
        // One Right and one Left more than the text has characters, so that the cursor is also
        // pushed against both ends.
        std::vector<std::uint16_t> walk = concat({{key::home}, repeat(key::right, len + 1), repeat(key::left, len + 1),
                                                  {key::end}, repeat(key::left, 3), {key::enter}});
        // The cursor index expected at each read; the first is the entry's.
        std::vector<int> pos{len, 0};
        // After i times Right the index is i, held at len by the extra key. For "ab" the whole
        // list is 2, 0, 1, 2, 2, 1, 0, 0, 2, 1, 0, 0: twelve entries for twelve keys. The list
        // must stay as long as walk, since both are indexed by step.
        for (int i = 1; i <= len + 1; ++i) pos.push_back(std::min(i, len));
        // The first Left already leaves the end, hence len - 1; the value -1 stands for the extra
        // Left, which stays at 0.
        for (int i = len - 1; i >= -1; --i) pos.push_back(std::max(i, 0));
        pos.push_back(len);
        for (int i = 1; i <= 3; ++i) pos.push_back(std::max(len - i, 0));

        std::size_t step = 0;
        // Collected rather than checked on the spot, so that the comparison after the edit lists
        // all wrong steps of the walk together.
        std::vector<std::string> faults;
        // The callback runs whenever the editor asks for a key, which is when the previous key has
        // been handled and drawn. It holds references to walk, pos, step and faults, so these must
        // live until edit_line returns.
        screen::console_start_headless(screen::HeadlessConsole{
            [&]() -> std::optional<std::uint16_t> {
                // The same bound protects pos, which has one entry for each key.
                if (step >= walk.size()) return std::nullopt;
                const int column = screen::console_column() - x0;
                const int p = pos[step];
                const char under = p < len ? c.text[static_cast<std::size_t>(p)] : ' ';
                // The range is tested first, because the cell under a cursor outside the window
                // says nothing about the text.
                if (column < 0 || column >= c.width || screen::console_row() != window_row)
                    faults.push_back("step " + std::to_string(step) + ": cursor outside the window");
                else if (cell_at(screen::console_column(), window_row).ch != static_cast<std::uint8_t>(under))
                    faults.push_back("step " + std::to_string(step) + ": wrong cell under the cursor");
                // The step advances only after the checks, so pos[step] is the cursor before the
                // key returned here has acted.
                return walk[step++];
            },
            nullptr, nullptr, {}});
        open_window(nullptr, x0, c.width);
        EXPECT_EQ(screen::edit_line(c.text, len, c.width), c.text);
        // Fewer steps would mean that something before Enter ended the edit, leaving part of the
        // walk unchecked.
        EXPECT_EQ(step, walk.size());
        EXPECT_EQ(faults, std::vector<std::string>{});
    }
}

TEST_F(LineEditor, InsModeLastsIntoTheNextEdit) {
    // The test counts on insert mode at its start: the single Ins below must turn it to overwrite.
    open_window(nullptr, 20, 10);
    keys({key::ins, key::enter});
    EXPECT_EQ(screen::edit_line("abc", 10, 10), "abc");

    // The edit before left the cursor inside the window, behind "abc" at column 23. Without this
    // the next window would start there.
    screen::console_goto(20, window_row);
    // 'x' replaces 'a', giving "xbc"; after Ins, 'y' is inserted at index 1, giving "xybc".
    keys({key::home, key::of_char('x'), key::ins, key::of_char('y'), key::enter});
    EXPECT_EQ(screen::edit_line("abc", 10, 10), "xybc") << "overwrite first, then insert after Ins";

    screen::console_goto(20, window_row);
    keys({key::home, key::of_char('z'), key::enter});
    EXPECT_EQ(screen::edit_line("abc", 10, 10), "zabc") << "insert again in the next edit";
}

// Pasted text is typed character by character through the typing rule
// (max_len holds), its line ends dropped; an Esc or Ctrl-Y in it is a
// character, never a key, so a paste never ends the editing.
TEST_F(LineEditor, PastedTextIsTypedWithItsLineEndsDropped) {
    open_window(nullptr, 20, 10);
    keys({key::home});
    // The literal is split because 'c' is a hex digit and would otherwise become part of the
    // escape. Typed before "xyz" with max_len 6, 'a', 'b' and the Esc character fill the text, so
    // 'c' and the last character are dropped.
    paste("a\r\nb\x1b" "c\x19");
    keys({key::enter});
    EXPECT_EQ(screen::edit_line("xyz", 6, 10), "ab\x1bxyz");

    screen::console_goto(20, window_row);
    // Code 25 is what Ctrl-Y sends when typed, where it would empty the text; pasted, it stays as
    // the first character.
    paste("\r\n\x19q\r");
    keys({key::enter});
    EXPECT_EQ(screen::edit_line("", 10, 10), "\x19q");
}

// Outside the line editor, a paste is passed over: menus and questions read
// only typed keys.
TEST_F(LineEditor, PastedTextIsPassedOverWhereCharactersAreRead) {
    paste("5y\r");
    keys({key::of_char('1')});
    EXPECT_EQ(screen::console_read_char(), '1');
    // The pasted characters must be used up by the read, not kept for a later one.
    EXPECT_FALSE(keys_left());
}

// The edit fed keys directly, without a screen: where the cursor ends. The
// text must come out unchanged.
std::size_t cursor_after(const std::string& text, const std::vector<std::uint16_t>& codes) {
    // Length 79 leaves room for the short texts used here, and none of the keys passed in may end
    // the edit.
    screen::LineEdit edit = screen::start_line_edit(text, 79, true);
    for (std::uint16_t code : codes) EXPECT_FALSE(screen::apply_line_key(edit, {code, false}));
    EXPECT_EQ(edit.text, text);
    return edit.pos;
}

// Cursor index after Home, `start` times Right and then the word key.
struct WordCase {
    const char* text;
    std::size_t start;
    std::uint16_t key;
    std::size_t expected;
};

// Ctrl-Right goes to the start of the next word, or to the end of the text if there is none: in
// "abc def" from 0 to 4 and from 4 to 7. Several delimiters in a row count as one gap, so in the
// last case it passes the blank, the quote and the slash and lands on 'c' at index 5.
TEST(LineEdit, WordLeftAndRight) {
    const WordCase cases[] = {
        {"abc def", 7, key::ctrl_left, 4},  {"abc def", 6, key::ctrl_left, 0},
        {"abc def", 5, key::ctrl_left, 0},  {"abc def", 4, key::ctrl_left, 0},
        {"abc def", 3, key::ctrl_left, 0},  {"abc def", 1, key::ctrl_left, 0},
        {"abc def", 0, key::ctrl_left, 0},
        {"abc def", 0, key::ctrl_right, 4}, {"abc def", 1, key::ctrl_right, 4},
        {"abc def", 3, key::ctrl_right, 4}, {"abc def", 4, key::ctrl_right, 7},
        {"abc def", 5, key::ctrl_right, 7}, {"abc def", 7, key::ctrl_right, 7},
        {" abc", 4, key::ctrl_left, 0},     {" abc", 2, key::ctrl_left, 0},
        {" abc", 0, key::ctrl_right, 1},
        {"abc def  ", 9, key::ctrl_left, 4},
        {"ab \"/cd", 0, key::ctrl_right, 5},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" from " + std::to_string(c.start));
        EXPECT_EQ(cursor_after(c.text, concat({{key::home}, repeat(key::right, static_cast<int>(c.start)), {c.key}})),
                  c.expected);
    }
}

// The character under test stands at index 2 of a text of five. If it separates words, the second
// one starts at index 3 and both keys stop there; if not, the text is a single word and they run
// to 0 and to 5.
TEST(LineEdit, WordDelimiters) {
    const struct { char ch; bool delimiter; } cases[] = {
        {' ', true}, {'\t', true}, {'/', true}, {'\\', true}, {'"', true}, {'\'', true}, {'`', true},
        {',', false}, {'-', false}, {'.', false}, {':', false},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("ab") + c.ch + "cd";
        SCOPED_TRACE("separator code " + std::to_string(static_cast<int>(c.ch)));
        EXPECT_EQ(cursor_after(text, {key::ctrl_left}), c.delimiter ? 3u : 0u) << "Ctrl-Left from the end";
        EXPECT_EQ(cursor_after(text, {key::home, key::ctrl_right}), c.delimiter ? 3u : 5u) << "Ctrl-Right from the start";
    }
}

// Enter and Esc end the edit, Esc with the text as it was; a pasted Esc or
// Enter is typed (its line end dropped) and ends nothing.
TEST(LineEdit, OnlyTypedEnterOrEscEndsTheEdit) {
    screen::LineEdit edit = screen::start_line_edit("ab", 10, true);
    // The second member marks the key as pasted. The same Esc code that ends the edit further down
    // is added to the text here.
    EXPECT_FALSE(screen::apply_line_key(edit, {key::esc, true}));
    EXPECT_FALSE(screen::apply_line_key(edit, {key::enter, true}));
    EXPECT_FALSE(screen::apply_line_key(edit, {'c', false}));
    EXPECT_EQ(edit.text, "ab\x1b" "c");
    // Esc discards the pasted and typed characters and brings back the text given to
    // start_line_edit.
    EXPECT_TRUE(screen::apply_line_key(edit, {key::esc, false}));
    EXPECT_EQ(edit.text, "ab");
    edit = screen::start_line_edit("ab", 10, false);
    EXPECT_FALSE(screen::apply_line_key(edit, {key::home, false}));
    EXPECT_FALSE(screen::apply_line_key(edit, {'x', false}));
    EXPECT_TRUE(screen::apply_line_key(edit, {key::enter, false}));
    EXPECT_EQ(edit.text, "xb") << "overwrite mode as started";
}

}  // namespace
