#include "loader_bench.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace bench {

namespace {

// One kind of generated file: the text of one line.
struct Kind {
    std::string_view name;
    std::string line;
};

std::vector<Kind> kinds() {
    std::string pieces;  // ten comment reads of 99 characters
    for (int i = 0; i < 10; ++i) pieces += "*" + std::string(98, static_cast<char>('a' + i));
    return {
        {"definition lines", "ALT-1='Hello' 0D 0A\n"},
        {"definition lines, CR LF", "ALT-1='Hello' 0D 0A\r\n"},
        {"long comments (98 characters)", "*" + std::string(97, 'c') + "\n"},
        {"990-character lines (ten 99-character comment reads)", pieces + "\n"},
    };
}

constexpr long sizes[] = {1000, 100000, 1000000};

std::size_t write_file(const std::string& path, const std::string& line, long lines) {
    std::string block;
    for (int i = 0; i < 1000 && i < lines; ++i) block += line;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    long left = lines;
    while (left > 0) {
        const long n = std::min(left, 1000L);
        out.write(block.data(), static_cast<std::streamsize>(line.size() * static_cast<std::size_t>(n)));
        left -= n;
    }
    if (!out) throw std::runtime_error("cannot write " + path);
    return line.size() * static_cast<std::size_t>(lines);
}

// The CPU that every timed program of the loader runs on: the one the
// benchmark started on. On a shared machine CPUs differ in speed from moment
// to moment; the loader and its floor, run in turns on one, meet the same.
int timing_cpu() {
    static const int cpu = sched_getcpu();
    return cpu;
}

// Runs `argv` with its standard output into a string; its peak memory (KiB) in `kib`.
std::string run_capturing(const std::vector<std::string>& argv, long& kib) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    const int cpu = timing_cpu();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (cpu >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);  // unpinned, it is timed as it is
        }
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed on " + argv[1]);
    kib = usage.ru_maxrss;
    return text;
}

// The run times (ms) a program printed, in ns one a line; the first run of
// the process is left out when there are more.
void add_times(const std::string& text, std::vector<double>& ms) {
    std::vector<double> runs;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::string row = text.substr(pos, end - pos);
        if (!row.empty() && row[0] >= '0' && row[0] <= '9') runs.push_back(std::stod(row) / 1e6);
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    if (runs.size() > 1) runs.erase(runs.begin());
    ms.insert(ms.end(), runs.begin(), runs.end());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

LoaderFile measure_file(const std::string& path, const Kind& kind, long lines, int rounds) {
    LoaderFile file{std::string(kind.name), lines, write_file(path, kind.line, lines)};
    const int runs = static_cast<int>(std::clamp<std::size_t>(50'000'000 / file.bytes, 3, 500));
    std::vector<double> loader_ms, floor_ms, loader_kib, floor_kib;
    for (int r = 0; r < rounds; ++r) {
        long kib = 0;
        add_times(run_capturing({KVX_LOADER_FLOOR_BINARY, path, std::to_string(runs)}, kib), floor_ms);
        floor_kib.push_back(static_cast<double>(kib));
        add_times(run_capturing({KVX_LOADER_BINARY, path, std::to_string(runs)}, kib), loader_ms);
        loader_kib.push_back(static_cast<double>(kib));
    }
    std::remove(path.c_str());
    file.loader_ms = median(loader_ms);
    file.floor_ms = median(floor_ms);
    file.loader_kib = static_cast<long>(median(loader_kib));
    file.floor_kib = static_cast<long>(median(floor_kib));
    return file;
}

}  // namespace

std::vector<LoaderFile> measure_loader(const std::string& dir, int rounds) {
    std::vector<LoaderFile> files;
    for (const Kind& kind : kinds())
        for (const long lines : sizes) {
            std::fprintf(stderr, "kvxbench: loader, %s, %ld lines...\n", std::string(kind.name).c_str(), lines);
            files.push_back(measure_file(dir + "/generated.kvx", kind, lines, rounds));
        }
    return files;
}

void print_loader(const std::vector<LoaderFile>& files) {
    std::printf("### Definition file loader\n\n");
    std::printf("| file | lines | MB | kvxcfg loader (ms) | fgets loop (ms) | loader / fgets | loader MB/s | fgets MB/s | peak memory, loader / fgets (KiB) |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const LoaderFile& f : files) {
        const double mb = static_cast<double>(f.bytes) / 1e6;
        std::printf("| %s | %ld | %.2f | %.3f | %.3f | %.2f | %.0f | %.0f | %ld / %ld |\n", f.kind.c_str(), f.lines, mb,
                    f.loader_ms, f.floor_ms, f.ratio(), mb / (f.loader_ms / 1e3), mb / (f.floor_ms / 1e3), f.loader_kib,
                    f.floor_kib);
    }
    std::printf("\n");
}

LoaderSummary summarise_loader(const std::vector<LoaderFile>& files) {
    LoaderSummary s;
    for (const LoaderFile& f : files)
        if (f.ratio() > s.worst_ratio) {
            s.worst_ratio = f.ratio();
            s.worst_file = f.kind + ", " + std::to_string(f.lines) + " lines";
        }
    // Growth is taken between the two sizes that both fill many blocks of the
    // reader: a file of 10^3 lines may touch only part of its one block.
    for (const LoaderFile& smaller : files) {
        if (smaller.lines != sizes[std::size(sizes) - 2]) continue;
        for (const LoaderFile& f : files)
            if (f.kind == smaller.kind && f.lines == sizes[std::size(sizes) - 1]) {
                const long growth = f.loader_kib - smaller.loader_kib;
                if (s.growth_kind.empty() || growth > s.worst_growth_kib) {
                    s.worst_growth_kib = growth;
                    s.growth_kind = f.kind;
                }
            }
    }
    return s;
}

}  // namespace bench
