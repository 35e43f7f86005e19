// bench/loader: kvxcfg's definition file loader (load_definition_file, as a
// run with a file argument calls it) on one file, RUNS times in one process,
// with the console headless.
// Usage: kvxbench-loader FILE RUNS; prints each run's time in ns, one a line.
// Exit status 1 when the file does not apply (its report on standard error).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/fatal.hpp"
#include "core/resident_file.hpp"
#include "core/string_table.hpp"
#include "notation/definition_file.hpp"
#include "screen/console.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kvxbench-loader FILE RUNS\n");
        return 2;
    }
    const int runs = std::atoi(argv[2]);
    std::string output, errors;
    screen::console_start_headless(
        screen::HeadlessConsole{[] { return std::optional<std::uint16_t>{}; }, &output, &errors});
    core::ResidentHeader header;
    header.strings_start = 0x0A40;
    header.strings_end = 0x0A40;
    core::StringArea area{};
    core::SlotTexts texts;
    for (int r = 0; r < runs; ++r) {
        output.clear();
        const auto start = std::chrono::steady_clock::now();
        try {
            notation::load_definition_file(argv[1], header, area, texts);
        } catch (const core::RunEnd&) {
            std::fprintf(stderr, "kvxbench-loader: %s%s", output.c_str(), errors.c_str());
            return 1;
        }
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
        std::printf("%lld\n", static_cast<long long>(ns.count()));
    }
    return 0;
}
