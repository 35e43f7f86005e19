// bench/script: the fixed key script of the benchmark, and the screens that
// kvxcfg's own screen model shows after each key.
//
// Each step is one key, in two forms: the PC key code the program reads, and
// the key a terminal sends for it (bench/kvxbench turns that into bytes
// through the terminal emulator, so cursor keys follow the keypad mode the
// program set). The expected screens come from running the program in-process
// with the console headless on the same keys; the benchmark waits until the
// terminal shows them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The terminal key behind a step; `character` sends the step's character.
enum class TermKey : std::uint8_t {
    character, enter, esc, backspace, del, home, end, left, right, ctrl_left, ctrl_right, ctrl_y, f2, f3
};

// What a step measures; the targets are judged per kind.
enum class StepKind : std::uint8_t {
    switch_screen,   // a menu to another menu or to an option screen, and back
    menu_again,      // the menu drawn again after a YES/NO field left as it was
    ignored,         // a key that the screen refuses: nothing to draw
    type_end,        // a character typed at the end of a slot text
    type_scroll,     // a character typed at the end that scrolls the window
    type_dropped,    // a character typed at the longest length: dropped
    backspace_end,   // Backspace at the end of a slot text
    cursor_move,     // a cursor key inside the text that changes no cell
    scroll_move,     // a cursor key that scrolls the window
    edit_inside,     // typing, Backspace or Del inside the text
    field,           // a YES/NO or number field answered
    panel_switch,    // F2 or F3 in a slot editor: the decode panel shown, hidden or for another family
    panel_type,      // typing or Backspace at the end of a slot text while the decode panel is shown
    quit,            // the QUIT screen answered N: the program ends
};

struct Step {
    std::string label;      // for the table
    StepKind kind;
    std::uint16_t pc_key;   // scan code * 256 + character
    TermKey term;
    char character = 0;     // for TermKey::character
};

std::vector<Step> key_script();
const char* kind_name(StepKind kind);

// One screen of the model: code page 437 characters, attributes and cursor.
struct Snapshot {
    std::array<std::uint8_t, 80 * 25> chars{};
    std::array<std::uint8_t, 80 * 25> attrs{};
    int column = 1;  // 1..80
    int row = 1;     // 1..25
};

// Runs kvxcfg's main procedure headless in `sample_dir` (which holds KVX.COM)
// on the script's keys. Returns the screen at each key read: [0] is the first
// frame, [i] the screen after step i (the last step ends the run, so the
// result holds one snapshot per step). `status` receives the exit status.
std::vector<Snapshot> expected_screens(const std::string& sample_dir, const std::vector<Step>& steps, int& status);

}  // namespace bench
