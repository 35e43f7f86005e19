// bench/inprocess: kvxcfg's main procedure on the benchmark's key script, in
// one process with the console headless, for counting instructions.
//
// Run it under valgrind --tool=callgrind: it zeroes the counts at the start
// of main and dumps them at every key read, so dump 1 holds the start-up up
// to the first frame and dump i + 1 the work of key i. The last dump is taken
// when the main procedure returns. Usage: kvxbench-inprocess DIR (DIR holds KVX.COM).
#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include "app/program.hpp"
#include "screen/console.hpp"
#include "script.hpp"

int main(int argc, char** argv) {
    if (argc != 2 || chdir(argv[1]) != 0) {
        std::fprintf(stderr, "usage: kvxbench-inprocess DIR-WITH-KVX.COM\n");
        return 2;
    }
    const std::vector<bench::Step> steps = bench::key_script();
    std::size_t next = 0;
    std::string output, errors;
    CALLGRIND_ZERO_STATS;
    screen::console_start_headless(screen::HeadlessConsole{
        [&]() -> std::optional<std::uint16_t> {
            CALLGRIND_DUMP_STATS;
            if (next >= steps.size()) return std::nullopt;
            return steps[next++].pc_key;
        },
        &output, &errors, {}});
    const int status = app::main_procedure({});
    CALLGRIND_DUMP_STATS;
    screen::console_stop_headless();
    std::printf("%d keys, exit status %d\n", static_cast<int>(next), status);
    return status;
}
