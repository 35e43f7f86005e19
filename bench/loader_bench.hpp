// bench/loader_bench: the definition file loader beside a minimal C loop of
// fgets, on generated files of 10^3, 10^5 and 10^6 lines.
//
// Each file is written, then read by both programs in turns (bench/loader
// and bench/loader_floor, several runs a process, page cache warm), and
// removed. Times are the median of the runs after each process's first;
// peak memory is the median of the processes' maximum resident sets (which
// vary by about 100 KiB from process to process with the library pages the
// kernel maps around a fault).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct LoaderFile {
    std::string kind;     // "definition lines", ...
    long lines = 0;       // lines of the file
    std::size_t bytes = 0;
    double loader_ms = 0, floor_ms = 0;  // medians
    long loader_kib = 0, floor_kib = 0;  // peak resident memory (median)
    double ratio() const { return loader_ms / floor_ms; }
};

// Every kind of file at every size, in `dir`.
std::vector<LoaderFile> measure_loader(const std::string& dir, int rounds);

// The table of the files, as Markdown.
void print_loader(const std::vector<LoaderFile>& files);

// The worst ratio of all files, and the file it came from.
struct LoaderSummary {
    double worst_ratio = 0;
    std::string worst_file;
    long worst_growth_kib = 0;  // peak memory of the largest file of a kind over the next smaller one's
    std::string growth_kind;
};
LoaderSummary summarise_loader(const std::vector<LoaderFile>& files);

}  // namespace bench
