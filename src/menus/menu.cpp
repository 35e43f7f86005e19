// menus/menu: the four menus and their selection prompt.
//
// A menu is a table: its heading, the column where all its items start, its
// items (row and text, drawn in table order) and its range of choices. The
// last item is always the way back, and its key is the range's high
// character, so Esc (which gives the high character) chooses it.
//
// Choice values: "0".."9" are 0..9, "A".."Z" (either case) are 10..35.
#include "menus/menu.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/text.hpp"
#include "screen/console.hpp"
#include "screen/keys.hpp"
#include "screen/output.hpp"

namespace menus {

namespace {

constexpr int prompt_column = 34;
constexpr int prompt_row = 22;

enum class ItemKind : std::uint8_t {
    text,         // the whole text with put_line
    return_item,  // the key, then ". Return to MAIN MENU"
    alt_row,      // the digit, ". Define ALT-", the digit again
};

struct MenuItem {
    int row;                // 5..23
    ItemKind kind;
    std::string_view text;  // ItemKind::text only
    char key = 0;           // return_item and alt_row: the item's character
};

struct Menu {
    std::string_view heading;
    int column;  // where every item starts
    int low;     // range of choices, 0..35
    int high;
    std::span<const MenuItem> items;
};

constexpr std::array main_items{
    MenuItem{8, ItemKind::text, "1. Print screen strings"},
    MenuItem{10, ItemKind::text, "2. User defined printer strings"},
    MenuItem{12, ItemKind::text, "3. Environment options"},
    MenuItem{14, ItemKind::text, "4. Reset KVX to default settings"},
    MenuItem{16, ItemKind::text, "5. Exit to DOS"},
};

constexpr std::array strings_items{
    MenuItem{8, ItemKind::text, "1. Start print screen string"},
    MenuItem{10, ItemKind::text, "2. Line end string"},
    MenuItem{12, ItemKind::text, "3. End print screen string"},
    MenuItem{14, ItemKind::return_item, {}, '4'},
};

constexpr std::array alt_items{
    MenuItem{7, ItemKind::alt_row, {}, '0'},  MenuItem{8, ItemKind::alt_row, {}, '1'},
    MenuItem{9, ItemKind::alt_row, {}, '2'},  MenuItem{10, ItemKind::alt_row, {}, '3'},
    MenuItem{11, ItemKind::alt_row, {}, '4'}, MenuItem{12, ItemKind::alt_row, {}, '5'},
    MenuItem{13, ItemKind::alt_row, {}, '6'}, MenuItem{14, ItemKind::alt_row, {}, '7'},
    MenuItem{15, ItemKind::alt_row, {}, '8'}, MenuItem{16, ItemKind::alt_row, {}, '9'},
    MenuItem{17, ItemKind::text, "A. Auto-exit"},
    MenuItem{18, ItemKind::return_item, {}, 'B'},
};

constexpr std::array options_items{
    MenuItem{7, ItemKind::text, "1. Home cursor on entry"},
    MenuItem{9, ItemKind::text, "2. Set cursor shape on entry"},
    MenuItem{11, ItemKind::text, "3. Cursor shape settings"},
    MenuItem{13, ItemKind::text, "4. Keypad \"5\" simulate down arrow"},
    MenuItem{15, ItemKind::text, "5. Allow help"},
    MenuItem{17, ItemKind::text, "6. Set amount of memory for file buffer"},
    MenuItem{19, ItemKind::return_item, {}, '7'},
};

constexpr Menu main_menu_table{"MAIN MENU", 25, 1, 5, main_items};
constexpr Menu strings_menu_table{"PRINT SCREEN STRINGS", 28, 1, 4, strings_items};
constexpr Menu alt_menu_table{"USER DEFINED PRINTER STRINGS", 29, 0, 11, alt_items};
constexpr Menu options_menu_table{"ENVIRONMENT OPTIONS", 24, 1, 7, options_items};


// The choice value of an upper-cased character, or -1 when it has none.
int choice_value(std::uint8_t ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'Z') return ch - 'A' + 10;
    return -1;
}

// The character that shows a choice value: a digit below 10, else a letter.
char choice_char(int value) { return value < 10 ? static_cast<char>('0' + value) : static_cast<char>('A' + value - 10); }

// "Select <low> - <high>" on the prompt row.
void draw_prompt(int low, int high) {
    screen::console_goto(prompt_column, prompt_row);
    screen::put_text("Select ");
    screen::put_char(static_cast<std::uint8_t>(choice_char(low)));
    screen::put_text(" - ");
    screen::put_char(static_cast<std::uint8_t>(choice_char(high)));
}

// Waits for a choice in low..high; Esc gives the high character.
char read_choice(int low, int high) {
    const char high_char = choice_char(high);
    for (;;) {
        // The NUL ahead of an extended key has no value; its scan code comes
        // next and is judged as a character of its own.
        const std::uint8_t ch = core::fold_upper(screen::console_read_char());
        if (ch == screen::key::esc) return high_char;
        const int value = choice_value(ch);
        if (value >= low && value <= high) return static_cast<char>(ch);
    }
}

void draw_item(const MenuItem& item) {
    switch (item.kind) {
    case ItemKind::text: screen::put_line(item.text); break;
    case ItemKind::return_item:
        screen::put_char(static_cast<std::uint8_t>(item.key));
        screen::put_line(". Return to MAIN MENU");
        break;
    case ItemKind::alt_row:
        screen::put_char(static_cast<std::uint8_t>(item.key));
        screen::put_text(". Define ALT-");
        screen::put_char(static_cast<std::uint8_t>(item.key));
        break;
    }
}

// The menu and its prompt.
void draw_menu(const Menu& menu) {
    screen::show_heading(menu.heading);
    for (const MenuItem& item : menu.items) {
        screen::console_goto(menu.column, item.row);
        draw_item(item);
    }
    draw_prompt(menu.low, menu.high);
}

char run_menu(const Menu& menu) {
    draw_menu(menu);
    return read_choice(menu.low, menu.high);
}

}  // namespace

char select_key(int low, int high) {
    draw_prompt(low, high);
    return read_choice(low, high);
}

char main_menu() { return run_menu(main_menu_table); }
void draw_main_menu() { draw_menu(main_menu_table); }
char strings_menu() { return run_menu(strings_menu_table); }
char alt_menu() { return run_menu(alt_menu_table); }
char options_menu() { return run_menu(options_menu_table); }

}  // namespace menus
