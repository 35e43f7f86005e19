// Test support: runs the console headless with a queue of PC key codes.
//
// A test queues keys, runs an operation and reads cells and the cursor from
// the screen model. A read from an empty queue fails the test at once (it
// ends the run abnormally instead of waiting).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "screen/keys.hpp"

namespace kvxtest {

// The PC keys by name (screen/keys): key::enter, key::f7, key::of_char('a').
namespace key = screen::key;

// Fixture: a fresh headless console, output mode, text attribute and insert
// mode per test, as at the start of a run.
class Headless : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void keys(std::initializer_list<std::uint16_t> codes);
    void type(std::string_view text);  // one key per character
    void paste(std::string_view text);  // each character as pasted
    bool keys_left() const { return !queue_.empty(); }

    // With `allow_end` the queue running dry ends input (as a terminal that
    // hung up) instead of failing the test.
    void allow_end_of_input() { allow_end_ = true; }

    std::string output;  // standard output
    std::string errors;  // standard error

private:
    std::deque<screen::ConsoleKey> queue_;
    bool allow_end_ = false;
};

// Runs `call` as a step of the run: the exit status the run ends with, 0
// when the call returns. A fault it raises is reported as the run reports it.
int run_status(const std::function<void()>& call);

using screen::cell_at;  // the screen model read cell by cell
// The 80 characters of a screen row (1..25), trailing blanks kept.
std::string row(int number);
// The same without trailing blanks.
std::string trimmed_row(int number);
// Columns 2 to 79 of a row (inside the frame), without trailing blanks.
std::string inside(int row);
// The characters of `count` cells from (column, row).
std::string cells_text(int column, int row, int count);
// The heading row and the work area as text: one line "row:column text" for
// each row that holds anything, the text from its first to its last non-blank.
std::string work_area_dump();

}  // namespace kvxtest
