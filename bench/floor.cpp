// bench/floor: the least a curses program does to show kvxcfg's main menu.
//
// It draws the same frame and main menu as kvxcfg (80 x 25 at the top left,
// bright green on black) with plain ncursesw calls, places the cursor behind
// the selection prompt and reads keys until "5" or Esc. The benchmark
// measures it beside kvxcfg, so it shares no code with the program.
#include <clocale>
#include <curses.h>

namespace {

constexpr short menu_pair = 1;

void draw_border_row(int y, const wchar_t* left, const wchar_t* fill, const wchar_t* right) {
    mvaddwstr(y, 0, left);
    for (int x = 1; x <= 78; ++x) addwstr(fill);
    addwstr(right);
}

void draw_centered(int y, const char* text, int length) { mvaddstr(y, 39 - length / 2, text); }

void draw_main_menu() {
    draw_border_row(0, L"\u2554", L"\u2550", L"\u2557");
    for (int y = 1; y <= 22; ++y) {
        mvaddwstr(y, 0, L"\u2551");
        mvaddwstr(y, 79, L"\u2551");
    }
    draw_border_row(3, L"\u255f", L"\u2500", L"\u2562");
    draw_border_row(23, L"\u255a", L"\u2550", L"\u255d");
    draw_centered(1, "Kalvex Setup", 12);
    draw_centered(2, "MAIN MENU", 9);
    mvaddstr(7, 24, "1. Print screen strings");
    mvaddstr(9, 24, "2. User defined printer strings");
    mvaddstr(11, 24, "3. Environment options");
    mvaddstr(13, 24, "4. Reset KVX to default settings");
    mvaddstr(15, 24, "5. Exit to DOS");
    mvaddstr(21, 33, "Select 1 - 5");
    draw_centered(24, "Version 2.1", 11);
    move(21, 45);
}

}  // namespace

int main() {
    std::setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    start_color();
    // Light green: colour 10 where the terminal has 16 colours, else green in bold.
    const bool sixteen = COLORS >= 16;
    init_pair(menu_pair, sixteen ? 10 : COLOR_GREEN, COLOR_BLACK);
    attrset(COLOR_PAIR(menu_pair) | (sixteen ? A_NORMAL : A_BOLD));
    draw_main_menu();
    refresh();
    for (;;) {
        const int key = getch();
        if (key == '5' || key == 27 || key == ERR) break;
    }
    endwin();
    return 0;
}
