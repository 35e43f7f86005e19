/*
 * Times whole runs of a program as child processes, from just before the fork until the exit is
 * collected. measure_modes first writes the definition file that --apply reads, then takes one run
 * of each of its three commands per round through exec_to_exit. The samples of each command are
 * reduced by median.
 */
#include "modes_bench.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace bench {

double exec_to_exit(const std::vector<std::string>& argv, const std::string& dir) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        // _exit leaves without flushing stdio buffers copied from the parent, and the nonzero
        // status makes the parent throw.
        if (null < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(null, STDOUT_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + (argv.size() > 1 ? " " + argv[1] : "") + " failed");
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // An even count gives the upper middle time: 1, 2, 3, 4 yields v[2], 3. The list must not be
    // empty.
    return v[v.size() / 2];
}

ModeTimes measure_modes(const std::string& dir, int runs) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // first --apply.
    std::ofstream(dir + "/modes.kvx") << "* codes for the office printer\n\nINIT=0D 0A 1B 'E'\nLINE=0D/0A\n"
                                         "endp = 0C\nAlt-1='Hello' 0D 0A\nALT-0=1B 40\n";
    std::vector<double> show, apply, floor;
    for (int r = 0; r < runs; ++r) {
        floor.push_back(exec_to_exit({KVX_SHOW_FLOOR_BINARY}, dir));
        show.push_back(exec_to_exit({KVXCFG_BINARY, "--show"}, dir));
        apply.push_back(exec_to_exit({KVXCFG_BINARY, "--apply", "modes.kvx"}, dir));
    }
    return {runs, median(show), median(apply), median(floor)};
}

}  // namespace bench
