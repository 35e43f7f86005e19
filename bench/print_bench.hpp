// bench/print_bench: what trying the strings costs, exec to exit: the test
// print's bytes, the text view, one PNG page and one PDF page of the print
// with EPS10.KVX, for the menu screen at 25 and at 50 rows, and what a row
// more costs. Runs are interleaved; times are medians.
#pragma once

#include <string>

namespace bench {

struct PrintTimes {
    int runs = 0;
    // [0] 25 rows, [1] 50 rows: milliseconds
    double test_print[2] = {}, text_view[2] = {}, png[2] = {}, pdf[2] = {};
};

// In `dir`, which holds KVX.COM; writes its pictures there.
PrintTimes measure_print(const std::string& dir, int runs);
// The section of the report (Markdown).
void print_print(const PrintTimes& times);

}  // namespace bench
