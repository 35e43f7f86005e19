// bench/loader: kvxcfg's definition file loader (open_definition_file and
// apply_definition_file, as a run with a file argument calls them) on one
// file, RUNS times in one process.
// Usage: kvxbench-loader FILE RUNS; prints each run's time in ns, one a line.
// Exit status 1 when the file does not apply (its report on standard error).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/fault.hpp"
#include "core/settings.hpp"
#include "notation/definition_file.hpp"

namespace {

// The fault's rows, as the run would show them.
int report(const core::Fault& fault) {
    std::fprintf(stderr, "kvxbench-loader:\n");
    for (const core::FaultLine& line : fault.lines) std::fputs(line.text.c_str(), stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kvxbench-loader FILE RUNS\n");
        return 2;
    }
    const int runs = std::atoi(argv[2]);
    core::Settings settings;
    settings.header.strings_start = 0x0A40;
    settings.header.strings_end = 0x0A40;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        notation::DefinitionFile opened;
        if (const auto fault = notation::open_definition_file(argv[1], opened)) return report(*fault);
        if (const auto fault = notation::apply_definition_file(opened, settings)) return report(*fault);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
        std::printf("%lld\n", static_cast<long long>(ns.count()));
    }
    return 0;
}
