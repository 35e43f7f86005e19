/*
 * Times four ways of running kvxcfg on the same printer at two screen heights, and prints the
 * medians as a Markdown table. Each round runs all four modes at 25 rows and then at 50, using
 * exec_to_exit and median from modes_bench, and a failing run ends the measurement with its
 * exception.
 */
#include "print_bench.hpp"

#include <cstdio>
#include <vector>

#include "modes_bench.hpp"

namespace bench {

PrintTimes measure_print(const std::string& dir, int runs) {
    PrintTimes times;
    times.runs = runs;
    const char* rows[2] = {"25", "50"};
    // The first index is the mode, in the order of the run calls below, and the second the height:
    // samples[2][1] holds the PNG times at 50 rows.
    std::vector<double> samples[4][2];
    for (int r = 0; r < runs; ++r)
        for (int size = 0; size < 2; ++size) {
            const std::vector<std::string> common = {"--printer", "EPS10", "--rows", rows[size]};
            const auto run = [&](std::string option) {
                std::vector<std::string> argv = {KVXCFG_BINARY, std::move(option)};
                argv.insert(argv.end(), common.begin(), common.end());
                return exec_to_exit(argv, dir);
            };
            samples[0][size].push_back(run("--test-print=print.bin"));
            samples[1][size].push_back(run("--preview"));
            samples[2][size].push_back(run("--preview=page.png"));
            samples[3][size].push_back(run("--preview=page.pdf"));
        }
    for (int size = 0; size < 2; ++size) {
        times.test_print[size] = median(samples[0][size]);
        times.text_view[size] = median(samples[1][size]);
        times.png[size] = median(samples[2][size]);
        times.pdf[size] = median(samples[3][size]);
    }
    return times;
}

void print_print(const PrintTimes& t) {
    std::printf("### Trying the strings: exec to exit (median of %d, interleaved; EPS10.KVX, menu screen)\n\n", t.runs);
    std::printf("| mode | 25 rows, ms | 50 rows, ms | a row more, ms |\n|---|---:|---:|---:|\n");
    const auto row = [](const char* name, const double* ms) {
        // The heights are 25 rows apart, so 10.00 and 12.50 ms give 0.100 ms a row; the cost
        // common to both cancels out.
        std::printf("| %s | %.2f | %.2f | %.3f |\n", name, ms[0], ms[1], (ms[1] - ms[0]) / 25);
    };
    row("--test-print=FILE (the bytes)", t.test_print);
    row("--preview (the text view)", t.text_view);
    row("--preview=FILE.png (one page, 1700 x 2200)", t.png);
    row("--preview=FILE.pdf (one page)", t.pdf);
    std::printf("\n");
}

}  // namespace bench
