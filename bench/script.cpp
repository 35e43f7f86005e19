/*
 * Builds a fixed sequence of key presses through the program's menus and editors, and records the
 * screen that the program draws around each of them. key_script gives every step a label, a kind,
 * a PC key code and a terminal key. expected_screens feeds the PC codes to the real main procedure
 * on a headless console and copies the screen model each time a key is asked for. The steps depend
 * on one another: each is meant for the screen and text that the ones before it leave.
 */
#include "script.hpp"

#include <stdexcept>
#include <string_view>
#include <unistd.h>

#include "app/program.hpp"
#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "screen/keys.hpp"
#include "screen/output.hpp"

namespace bench {

namespace {

namespace key = screen::key;

struct ScriptBuilder {
    std::vector<Step> steps;

    // Without a label the character itself in quotes becomes one, as 'X' does. The cast through an
    // unsigned byte keeps a negative char from being sign-extended into the 16-bit key code.
    void character(char c, StepKind kind, std::string label = {}) {
        if (label.empty()) label = std::string("'") + c + "'";
        steps.push_back(Step{label, kind, static_cast<std::uint8_t>(c), TermKey::character, c});
    }
    void text(std::string_view typed, StepKind kind) {
        for (char c : typed) character(c, kind);
    }
    // Keys that type no character carry 0 as theirs. The method shares its name with the namespace
    // alias, which is no clash: a name before :: is looked up only among namespaces and types.
    void key(std::string label, StepKind kind, std::uint16_t pc, TermKey term) {
        steps.push_back(Step{std::move(label), kind, pc, term, 0});
    }
};

// The characters that take the line end string from 25 to 79 characters:
// a second quoted text of words, so that the window scrolls at the end.
std::string long_tail() {
    std::string body;
    // Every sixth character is a space, so the body runs "abcde ghijk mnopq" and so on. Its 51
    // characters with the slash and two quotes make 54, and 25 + 54 = 79.
    for (int i = 0; i < 51; ++i) body.push_back(i % 6 == 5 ? ' ' : static_cast<char>('a' + i % 26));
    return "/\"" + body + "\"";
}

}  // namespace

const char* kind_name(StepKind kind) {
    switch (kind) {
    case StepKind::switch_screen: return "switch";
    case StepKind::menu_again: return "menu again";
    case StepKind::ignored: return "ignored";
    case StepKind::type_end: return "type at end";
    case StepKind::type_scroll: return "type, scrolls";
    case StepKind::type_dropped: return "type, dropped";
    case StepKind::backspace_end: return "BS at end";
    case StepKind::cursor_move: return "cursor move";
    case StepKind::scroll_move: return "move, scrolls";
    case StepKind::edit_inside: return "edit inside";
    case StepKind::field: return "field";
    case StepKind::panel_switch: return "panel F2/F3";
    case StepKind::panel_type: return "type, panel shown";
    case StepKind::quit: return "quit";
    }
    // Reached only by a value that none of the cases names.
    return "?";
}

// The slot editor steps empty the line end string with Ctrl-Y and type it
// anew, so that where the window starts to scroll does not depend on the sample.
std::vector<Step> key_script() {
    using K = StepKind;
    ScriptBuilder s;
    // PRINT SCREEN STRINGS: the line end string in the slot editor.
    s.character('1', K::switch_screen, "'1' main menu > PRINT SCREEN STRINGS");
    s.character('x', K::ignored, "'x' refused by the menu");
    s.character('2', K::switch_screen, "'2' > line end string editor");
    s.key("Ctrl-Y (empties the text)", K::edit_inside, key::ctrl_y, TermKey::ctrl_y);
    s.text("0D/0A/\"Hello, printer 12\"", K::type_end);  // 25 characters
    // The two backspaces take off the closing quote and the 2, and the next text step puts both
    // back, so the string has 25 characters again.
    s.key("Backspace", K::backspace_end, key::backspace, TermKey::backspace);
    s.key("Backspace", K::backspace_end, key::backspace, TermKey::backspace);
    s.text("2\"", K::type_end);
    s.key("Home", K::cursor_move, key::home, TermKey::home);
    s.key("End", K::cursor_move, key::end, TermKey::end);
    s.key("Ctrl-Left", K::cursor_move, key::ctrl_left, TermKey::ctrl_left);   // to "12"
    s.key("Ctrl-Left", K::cursor_move, key::ctrl_left, TermKey::ctrl_left);   // to "printer"
    s.key("Ctrl-Right", K::cursor_move, key::ctrl_right, TermKey::ctrl_right);  // to "12"
    s.key("Left", K::cursor_move, key::left, TermKey::left);
    s.key("Right", K::cursor_move, key::right, TermKey::right);
    s.key("Ctrl-Left", K::cursor_move, key::ctrl_left, TermKey::ctrl_left);   // to "printer"
    // This edit undoes itself: XYZ goes in before "printer", Backspace removes the Z, two Lefts
    // reach the X, and two Dels remove X and Y. The text must be back at 25 characters for the
    // tail below to end at exactly 79.
    s.text("XYZ", K::edit_inside);
    s.key("Backspace inside", K::edit_inside, key::backspace, TermKey::backspace);
    s.key("Left", K::cursor_move, key::left, TermKey::left);
    s.key("Left", K::cursor_move, key::left, TermKey::left);
    s.key("Del inside", K::edit_inside, key::del, TermKey::del);
    s.key("Del inside", K::edit_inside, key::del, TermKey::del);
    s.key("End", K::cursor_move, key::end, TermKey::end);
    const std::string tail = long_tail();  // 54 characters: the last two scroll
    // These 52 characters bring the text to 77, and the last two, typed as scrolling steps, to 78
    // and 79.
    s.text(tail.substr(0, tail.size() - 2), K::type_end);
    s.text(tail.substr(tail.size() - 2), K::type_scroll);
    s.character('!', K::type_dropped, "'!' at 79 characters");
    s.key("Home", K::scroll_move, key::home, TermKey::home);
    s.key("End", K::scroll_move, key::end, TermKey::end);
    s.key("Ctrl-Left", K::cursor_move, key::ctrl_left, TermKey::ctrl_left);
    s.key("Left", K::cursor_move, key::left, TermKey::left);
    s.key("Enter (parses) > menu", K::switch_screen, key::enter, TermKey::enter);
    s.character('1', K::switch_screen, "'1' > init string editor");
    s.key("Esc > menu", K::switch_screen, key::esc, TermKey::esc);
    s.character('4', K::switch_screen, "'4' > main menu");
    // USER DEFINED PRINTER STRINGS.
    s.character('2', K::switch_screen, "'2' > USER DEFINED PRINTER STRINGS");
    s.key("Home refused by the menu", K::ignored, key::home, TermKey::home);
    s.character('7', K::switch_screen, "'7' > ALT-7 editor");
    // The decode panel: shown, a command typed and taken back, another
    // family, hidden; the field and the help panel are then as before.
    s.key("F2 > decode panel", K::panel_switch, key::f2, TermKey::f2);
    s.text(" 1B 33 18", K::panel_type);
    s.key("F3 > next family", K::panel_switch, key::f3, TermKey::f3);
    // One Backspace for each of the nine characters of " 1B 33 18"; a change to that text needs
    // the same change to this count.
    for (int i = 0; i < 9; ++i) s.key("Backspace, panel shown", K::panel_type, key::backspace, TermKey::backspace);
    s.key("F2 > help panel", K::panel_switch, key::f2, TermKey::f2);
    s.key("Esc > menu", K::switch_screen, key::esc, TermKey::esc);
    s.character('A', K::switch_screen, "'A' > auto-exit YES/NO");
    s.key("Enter (unchanged) > menu", K::menu_again, key::enter, TermKey::enter);
    s.character('B', K::switch_screen, "'B' > main menu");
    // ENVIRONMENT OPTIONS.
    s.character('3', K::switch_screen, "'3' > ENVIRONMENT OPTIONS");
    s.character('1', K::switch_screen, "'1' > home cursor YES/NO");
    s.key("Enter (unchanged) > menu", K::menu_again, key::enter, TermKey::enter);
    s.character('5', K::switch_screen, "'5' > allow help YES/NO");
    s.character('y', K::switch_screen, "'y' > menu");
    s.character('6', K::switch_screen, "'6' > screen buffer number");
    s.key("Enter > menu", K::switch_screen, key::enter, TermKey::enter);
    s.character('3', K::switch_screen, "'3' > cursor start line");
    s.key("Enter > end line", K::field, key::enter, TermKey::enter);
    s.key("Enter > menu", K::switch_screen, key::enter, TermKey::enter);
    s.character('7', K::switch_screen, "'7' > main menu");
    // Out through the QUIT screen, leaving KVX.COM as it was.
    s.character('5', K::switch_screen, "'5' > QUIT");
    s.character('n', K::quit, "'n' > closing screen, exit");
    return s.steps;
}

namespace {

// Copies characters and attributes cell by cell under the same index, so the snapshot's arrays
// need room for every cell of the grid. The cursor position is part of the snapshot too.
Snapshot snapshot_of_model() {
    Snapshot shot;
    const screen::Grid& g = screen::grid();
    for (std::size_t i = 0; i < g.cells.size(); ++i) {
        shot.chars[i] = g.cells[i].ch;
        shot.attrs[i] = g.cells[i].attr;
    }
    shot.column = g.column;
    shot.row = g.row;
    return shot;
}

// Runs `body` with `dir` as the current directory.
template <typename Body> void in_directory(const std::string& dir, Body body) {
    // getcwd fills part of the buffer and ends the path with a null, where the resize cuts the
    // string. The path is absolute, so it still leads back after entering a relative `dir`.
    std::string previous(4096, '\0');
    if (getcwd(previous.data(), previous.size()) == nullptr) throw std::runtime_error("getcwd failed");
    previous.resize(previous.find('\0'));
    if (chdir(dir.c_str()) != 0) throw std::runtime_error("cannot enter " + dir);
    body();
    if (chdir(previous.c_str()) != 0) throw std::runtime_error("cannot go back to " + previous);
}

}  // namespace

// shots[i] is the screen on which step i is pressed, and shots[i + 1] the one it leads to. When
// the program takes every step and exits without asking for another key, there is one snapshot
// more than there are steps. `status` receives what the main procedure returns.
std::vector<Snapshot> expected_screens(const std::string& sample_dir, const std::vector<Step>& steps, int& status) {
    std::vector<Snapshot> shots;
    std::size_t next = 0;
    std::string output, errors;
    // The console is given references to the locals here, so it has to be stopped before this
    // function returns.
    screen::console_start_headless(screen::HeadlessConsole{
        [&]() -> std::optional<std::uint16_t> {
            // Taken before the check for remaining steps, so a request for a key past the end of
            // the script is recorded as well, and then answered with no key.
            shots.push_back(snapshot_of_model());
            if (next >= steps.size()) return std::nullopt;
            return steps[next++].pc_key;
        },
        &output, &errors, {}});
    in_directory(sample_dir, [&] { status = app::main_procedure({}); });
    // No key request follows the last screen, so it is copied here, while the headless console is
    // still running.
    shots.push_back(snapshot_of_model());
    screen::console_stop_headless();
    return shots;
}

}  // namespace bench
