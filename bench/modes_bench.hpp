// bench/modes_bench: kvxcfg --show and --apply from exec to exit, beside a
// minimal C program that reads the same KVX.COM and prints its 13 printer
// strings (bench/show_floor). Runs are interleaved; times are medians.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct ModeTimes {
    int runs = 0;
    double show_ms = 0;   // kvxcfg --show
    double apply_ms = 0;  // kvxcfg --apply on a definition file of 7 lines (saves KVX.COM)
    double floor_ms = 0;  // bench/show_floor
};

// In `dir`, which holds KVX.COM (the --apply runs change its strings).
ModeTimes measure_modes(const std::string& dir, int runs);

// Wall time (ms) from before the fork to the reaped exit of `argv` (argv[0]
// a path, or a name looked up along PATH), run in `dir` with its output to
// /dev/null; throws when it fails.
double exec_to_exit(const std::vector<std::string>& argv, const std::string& dir);
// The median of the times.
double median(std::vector<double> v);

}  // namespace bench
