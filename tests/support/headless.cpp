/*
 * Feeds the code under test from a queue of keys instead of a terminal and reads its screen back
 * as text. A test fills the queue first; the console started in SetUp then takes keys from the
 * front through a callback. The text helpers read the screen model cell by cell, and run_status
 * turns a raised fault into an exit status.
 */
#include "support/headless.hpp"

#include "app/fatal.hpp"
#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "screen/line_editor.hpp"
#include "screen/output.hpp"

namespace kvxtest {

void Headless::SetUp() {
    queue_.clear();
    // The console is given pointers to the fixture's strings and a callback that captures the
    // fixture, so TearDown stops it while the fixture still exists.
    screen::console_start_headless(screen::HeadlessConsole{
        {}, &output, &errors, [this]() -> std::optional<screen::ConsoleKey> {
            if (queue_.empty()) {
                // ADD_FAILURE records the failure without leaving the callback, so the end of
                // input is still returned.
                if (!allow_end_) ADD_FAILURE() << "a key was read from an empty queue";
                return std::nullopt;
            }
            const screen::ConsoleKey key = queue_.front();
            queue_.pop_front();
            return key;
        }});
    screen::output_reset();
    screen::set_insert_mode(true);
}

void Headless::TearDown() { screen::console_stop_headless(); }

void Headless::keys(std::initializer_list<std::uint16_t> codes) {
    for (std::uint16_t code : codes) queue_.push_back(screen::ConsoleKey{code, false});
}

void Headless::type(std::string_view text) {
    for (char c : text) queue_.push_back(screen::ConsoleKey{key::of_char(c), false});
}

void Headless::paste(std::string_view text) {
    for (char c : text) queue_.push_back(screen::ConsoleKey{key::of_char(c), true});
}

int run_status(const std::function<void()>& call) {
    try {
        call();
        return 0;
    } catch (const core::Fault& fault) {
        return app::report_fault(fault);
    }
}

std::string cells_text(int column, int row_number, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text.push_back(static_cast<char>(screen::cell_at(column + i, row_number).ch));
    return text;
}

std::string row(int number) { return cells_text(1, number, screen::screen_columns); }

std::string trimmed_row(int number) {
    std::string text = row(number);
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}


std::string inside(int row_number) {
    std::string text = cells_text(2, row_number, 78);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string work_area_dump() {
    std::string dump;
    for (int r = 3; r <= 23; ++r) {
        if (r == 4) continue;  // the separator
        const std::string inside = cells_text(2, r, 78);
        const auto first = inside.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        const auto last = inside.find_last_not_of(' ');
        // Index 0 of the text is column 2, hence + 2: "Hi" in columns 5 and 6 of row 7 has first 3
        // and last 4, and gives "7:5 Hi".
        dump += std::to_string(r) + ":" + std::to_string(first + 2) + " " + inside.substr(first, last - first + 1) + "\n";
    }
    return dump;
}

}  // namespace kvxtest
