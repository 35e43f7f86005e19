#include "screen/console.hpp"

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "core/fault.hpp"
#include "screen/grid.hpp"
#include "screen/safe_text.hpp"
#include "screen/terminal.hpp"
#include "screen/terminal_text.hpp"

namespace screen {

namespace {

struct ConsoleState {
    bool full_screen = false;       // the full screen is open
    bool headless = false;          // tests: no terminal, keys from `keys`
    KeySource keys;
    InputSource inputs;
    std::string* output = nullptr;  // headless standard output
    std::string* errors = nullptr;  // headless standard error
    std::string held_output;        // standard output written during the full screen (terminal
                                    // bytes; headless: as given)
    CursorShape cursor_shape = CursorShape::normal;
    std::optional<std::uint8_t> pending_scan;  // scan code owed to console_read_char
    int output_error = 0;           // errno of the first write to standard output that failed
};

// One console for the run: its phase, where keys come from and what is held
// back. Program-wide, as every screen of every menu writes and reads through it.
ConsoleState state;

// Writes to standard output, keeping the reason of the first failure.
void write_output(std::string_view bytes) {
    std::fflush(stdout);
    if (!write_all(STDOUT_FILENO, bytes) && state.output_error == 0) state.output_error = errno;
}

enum class TextKind : std::uint8_t {
    pc,
    outside,
    outside_row,  // one row from outside and the line feed that ends it
};

// One row and its line feed, the row made harmless as one row.
std::string safe_ended_row(std::string_view text) {
    text.remove_suffix(1);
    return safe_row(text) + "\n";
}

// Standard output in call order: straight out in the line phase, held while
// the full screen is open. PC text goes out as its glyphs, a text from
// outside made safe (terminal_text, safe_text).
void line_output(std::string_view text, TextKind kind = TextKind::pc) {
    if (state.headless) {
        if (state.full_screen) {
            state.held_output.append(text);
        } else if (state.output) {
            state.output->append(text);
        }
        return;
    }
    const std::string bytes = kind == TextKind::outside       ? safe_text(text)
                              : kind == TextKind::outside_row ? safe_ended_row(text)
                                                              : terminal_text(text);
    if (state.full_screen) {
        state.held_output.append(bytes);
        return;
    }
    write_output(bytes);
}

std::optional<ConsoleKey> next_headless_input() {
    if (state.inputs) return state.inputs();
    const std::optional<std::uint16_t> key = state.keys ? state.keys() : std::nullopt;
    if (!key) return std::nullopt;
    return ConsoleKey{*key, false};
}

void open_full_screen() {
    if (state.full_screen) return;
    if (!state.headless && !terminal::open()) {
        throw core::fault_with_row(core::FaultKind::terminal_unavailable, terminal::open_failure());
    }
    state.full_screen = true;
}

void advance_row(Grid& g) {
    if (g.row < screen_rows) {
        ++g.row;
    } else {
        scroll_up(g.attribute);
    }
}

}  // namespace

void console_clear() {
    open_full_screen();
    Grid& g = grid();
    g.cells.fill(Cell{' ', g.attribute});
    g.column = 1;
    g.row = 1;
}

void console_goto(int column, int row) {
    if (!on_screen(column, row)) return;
    grid().column = column;
    grid().row = row;
}

int console_column() { return grid().column; }
int console_row() { return grid().row; }

void console_attribute(std::uint8_t attribute) { grid().attribute = attribute; }

void console_write(std::string_view text) {
    if (!state.full_screen) {
        line_output(text);
        return;
    }
    Grid& g = grid();
    for (char c : text) {
        if (c == '\n') {
            advance_row(g);
            continue;
        }
        if (g.column > screen_columns) {
            g.column = 1;
            advance_row(g);
        }
        store_cell(g.column, g.row, static_cast<std::uint8_t>(c), g.attribute);
        ++g.column;
    }
}

ConsoleKey console_read_input() {
    std::optional<ConsoleKey> key;
    if (state.headless) {
        key = next_headless_input();
    } else {
        if (state.full_screen) terminal::present(grid(), state.cursor_shape);
        key = terminal::read_key();
    }
    if (!key) throw core::Fault{core::FaultKind::input_ended, {}, {}, 0};
    return *key;
}

void console_cursor_shape(CursorShape shape) { state.cursor_shape = shape; }

std::uint8_t console_read_char() {
    if (state.pending_scan) {
        const std::uint8_t scan = *state.pending_scan;
        state.pending_scan.reset();
        return scan;
    }
    ConsoleKey typed = console_read_input();
    while (typed.pasted) typed = console_read_input();
    const std::uint8_t ch = key::char_of(typed.code);
    if (ch == 0) state.pending_scan = key::scan_of(typed.code);
    return ch;
}

bool console_full_screen() { return state.full_screen; }

void console_leave(bool keep_screen_text) {
    if (!state.full_screen) return;
    state.full_screen = false;
    if (!state.headless) terminal::close(grid(), keep_screen_text ? grid().row - 1 : 0);
    std::string held;
    held.swap(state.held_output);
    if (state.headless) {
        line_output(held);
    } else {
        write_output(held);
    }
}

void standard_output(std::string_view text) { line_output(text); }

int standard_output_error() { return state.output_error; }

void standard_output_name(std::string_view text) { line_output(text, TextKind::outside); }

void standard_error(std::string_view text) {
    if (state.headless) {
        if (state.errors) state.errors->append(text);
        return;
    }
    standard_error_own(safe_text(text));
}

void standard_output_row(std::string_view row) { line_output(std::string(row) + "\n", TextKind::outside_row); }

void standard_error_row(std::string_view row) {
    if (state.headless) {
        if (state.errors) state.errors->append(std::string(row) + "\n");
        return;
    }
    standard_error_own(safe_row(row) + "\n");
}

void standard_error_own(std::string_view bytes) {
    if (state.headless) {
        if (state.errors) state.errors->append(bytes);
        return;
    }
    std::fflush(stdout);
    write_all(STDERR_FILENO, bytes);
}

void console_start_headless(HeadlessConsole headless) {
    state = ConsoleState{};
    state.headless = true;
    state.keys = std::move(headless.keys);
    state.inputs = std::move(headless.inputs);
    state.output = headless.output;
    state.errors = headless.errors;
    grid() = Grid{};
}

void console_stop_headless() {
    state = ConsoleState{};
    grid() = Grid{};
}

Grid draw_aside(const std::function<void()>& draw) {
    struct Restore {
        ConsoleState console;
        Grid screen;
        ~Restore() {
            state = std::move(console);
            grid() = screen;
        }
    } restore{std::move(state), grid()};
    state = ConsoleState{};
    state.headless = true;
    state.full_screen = true;
    grid() = Grid{};
    draw();
    return grid();
}

}  // namespace screen
