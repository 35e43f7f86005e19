// bench/kvxbench: what each key of kvxcfg costs the terminal, beside a floor.
//
// Starts kvxcfg and the floor program (bench/floor) in 80 x 25 pseudo-terminals
// on a generated sample KVX.COM, plays the key script of bench/script, waits for
// each screen by its content, and prints Markdown tables: the bytes of every
// key against the cells it changed and their lower bound, the first frame,
// exec-to-first-frame times, CPU time and wake-ups while waiting for a key,
// peak memory, instruction counts (callgrind, in-process), the definition
// file loader beside a C loop of fgets (bench/loader_bench), --show and
// --apply from exec to exit beside a C program that prints the same strings
// (bench/modes_bench), the size of the installed executable, and every target
// as met or not. Not a test: nothing in the test suite runs it.
//
// Usage: kvxbench [--runs N] [--no-callgrind] [--bytes] [--no-loader] [--no-terminal] [--no-images]
//                 [--install-from BUILD-DIR]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "image_bench.hpp"
#include "loader_bench.hpp"
#include "modes_bench.hpp"
#include "print_bench.hpp"
#include "script.hpp"
#include "session.hpp"

namespace {

using bench::Clock;
using bench::Session;
using bench::Snapshot;
using bench::Step;
using bench::StepKind;
using namespace std::chrono_literals;

// Upper limit for one wait, be it for a screen to settle or for kvxcfg to exit. It is only a
// cut-off for a hung program, and a run that goes well does not wait it out.
constexpr auto settle_limit = 15s;

struct Options {
    // An odd count makes the median a time that was really measured: with 21 runs quantile lands
    // on index 10 of the sorted list. The command line cannot push it below 1.
    int runs = 21;
    bool callgrind = true;
    bool show_bytes = false;  // print the bytes of every step, escaped
    bool loader = true;       // measure the definition file loader
    bool terminal = true;     // the terminal part: first frames, key script, callgrind
    bool images = true;       // the saves into disk images
    std::string install_from = KVX_BUILD_DIR;  // the build whose install is measured
};

// ---- helpers -------------------------------------------------------------------

int run_command(const std::vector<std::string>& argv, const std::string& output_file = "/dev/null") {
    // Runs the command in a child, found through PATH, and waits for it. The result is its exit
    // status, with 126 when the output file cannot be opened, 127 when exec fails and 128 when a
    // signal ended it, so callers need only compare with 0.
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The pointers refer to the strings of argv, which stay alive until exec replaces the
        // process. execvp needs the null pointer as the end of the list.
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // Stdout empties the file first. Stderr then opens the same file for appending, so that
        // this second open does not empty it again.
        if (!freopen(output_file.c_str(), "w", stdout) || !freopen(output_file.c_str(), "a", stderr)) _exit(126);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit ends the child without running the exit handlers
        // it inherited from the benchmark.
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
}

// A file that cannot be opened gives an empty string, not an error. count_instructions counts on
// this: a missing dump simply has no summary line.
std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Interpolates between the two sorted values around position q x (n - 1). With four values and q =
// 0.25 the position is 0.75, so the result is v[0] + 0.75 x (v[1] - v[0]). The list is a copy, so
// the caller's order survives the sort. It must not be empty, or size() - 1 wraps around.
double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const double pos = q * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(pos));
    // At q = 1 lo is already the last index; the limit keeps hi from stepping past the end.
    const auto hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
}

// Returns a string by value. Callers pass its c_str() straight to printf, which works because the
// temporary lives until that whole call is done; a pointer kept longer would dangle.
std::string fixed(double v, int places = 2) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", places, v);
    return buf;
}

// A lower bound of 0 cannot be divided by. No bytes against no bound is shown as "-", any bytes
// against no bound as "inf"; otherwise 24 bytes against 10 give "2.40".
std::string ratio_text(std::size_t bytes, std::size_t bound) {
    if (bound == 0) return bytes == 0 ? "-" : "inf";
    return fixed(static_cast<double>(bytes) / static_cast<double>(bound));
}

std::string escaped(const std::vector<char>& bytes) {
    std::string out;
    for (char c : bytes) {
        // Plain char may be signed, and then the bytes of a UTF-8 glyph would be negative and pass
        // the test for control characters. As unsigned values they are 0x80 or more and are copied
        // as they are, so box-drawing glyphs stay readable in the --bytes listing.
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x1B) {
            out += "\\e";
        } else if (b < 0x20 || b == 0x7F) {
            char buf[8];
            // A carriage return, 0x0D, comes out as \x0D, always with two digits.
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            out += buf;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// One step measured: its bytes and what they bought.
struct Measured {
    std::string label;
    std::string bytes;       // escaped, for --bytes
    StepKind kind{};
    bench::StepCost cost;
    // 0 stands for not counted, as with --no-callgrind or a failed valgrind run, and the tables
    // show it as "-".
    std::uint64_t instructions = 0;
    bool has_screen = true;  // false for the exit, where the terminal leaves the full screen
};

// Turns what a session collected for one step into figures by comparing the screen before the step
// with the screen after it. The time is not set here, because only the caller knows when the step
// began.
bench::StepCost cost_of(const Session::Taken& t) {
    bench::StepCost c;
    c.bytes = t.bytes.size();
    // Goes by the size of the earlier snapshot and uses the same index in the later one, so both
    // must describe a screen of the same size.
    for (std::size_t i = 0; i < t.before.cells.size(); ++i)
        if (!bench::looks_same(t.before.cells[i], t.after.cells[i])) ++c.changed;
    c.lower_bound = bench::lower_bound_bytes(t.before, t.after);
    // move_bound is the price of getting the cursor from its old to its new place. address_bytes
    // below is the price of naming the new place outright, and is 0 when the cursor stayed put.
    // The cursor_move target allows the larger of the two.
    c.move_bound = bench::move_bytes(t.before.column, t.before.row, t.after.column, t.after.row);
    c.address_bytes = t.before.column == t.after.column && t.before.row == t.after.row
                          ? 0 : bench::address_bytes(t.after.column, t.after.row);
    c.classes = t.classes;
    return c;
}

// Waits until the terminal shows the expected screen. A timeout or mismatch becomes an exception
// that names the step and the reason; it passes through every measurement up to main, which ends
// with status 2, so no report is printed from a half-finished run.
void settle_or_throw(Session& s, const Snapshot& expected, const std::string& what) {
    std::string why;
    if (!s.settle(expected, settle_limit, why)) throw std::runtime_error(what + ": " + why);
}

// ---- the measurements ------------------------------------------------------------

struct FrameRun {
    double ms = 0;
    bench::StepCost cost;
    bench::ProcStat stat;
};

// Each call starts a fresh process, so every sample includes the full cost of exec and start-up.
// The clock runs from the session's start to the moment the expected frame was matched, not to the
// end of the settling.
FrameRun first_frame(const std::vector<std::string>& argv, const std::string& dir, const Snapshot& frame) {
    Session s(argv, dir);
    settle_or_throw(s, frame, argv[0] + " first frame");
    FrameRun run;
    run.ms = ms_between(s.started(), s.matched_at());
    run.cost = cost_of(s.take());
    // Has to come before kill_now, since the process figures can only be read while the process
    // exists.
    run.stat = s.stat();
    s.kill_now();
    return run;
}

struct Idle {
    std::uint64_t cpu_ns = 0, ticks = 0, switches = 0;
    std::size_t bytes = 0;
    // All four must be zero: a single wake-up or one byte written during the wait counts as a
    // miss.
    bool quiet() const { return cpu_ns == 0 && ticks == 0 && switches == 0 && bytes == 0; }
};

// Reads the process counters before and after two seconds without a key and keeps the differences,
// so the work done earlier does not count. The caller must have let the screen settle first, or
// the tail of the last drawing would be taken for idle work.
Idle wait_for_key(Session& s) {
    const bench::ProcStat a = s.stat();
    Idle idle;
    idle.bytes = s.watch(2s);
    const bench::ProcStat b = s.stat();
    idle.cpu_ns = b.cpu_ns - a.cpu_ns;
    idle.ticks = b.ticks - a.ticks;
    idle.switches = b.switches - a.switches;
    return idle;
}

Idle idle_in_first_frame(const std::vector<std::string>& argv, const std::string& dir, const Snapshot& frame) {
    Session s(argv, dir);
    settle_or_throw(s, frame, argv[0] + " first frame");
    // Takes the output of the first frame away before the wait begins.
    s.take();
    const Idle idle = wait_for_key(s);
    s.kill_now();
    return idle;
}

struct ScriptRun {
    bench::StepCost first_frame;
    std::string first_frame_bytes;  // escaped
    std::vector<Measured> steps;
    Idle idle_editor;
    std::uint64_t hwm_kib = 0;
    // Stays -1 unless the script reaches its quit step.
    int exit_status = -1;
};

// Plays the whole script in one process, so that each step starts from the screen the step before
// it left. expected[0] is the first frame and expected[i + 1] the screen after step i, so the list
// needs one entry more than the script. bench_main checks this before it calls.
ScriptRun play_script(const std::string& kvxcfg, const std::string& dir, const std::vector<Step>& script,
                      const std::vector<Snapshot>& expected) {
    ScriptRun run;
    Session s({kvxcfg}, dir);
    settle_or_throw(s, expected[0], "kvxcfg first frame");
    const auto first = s.take();
    run.first_frame = cost_of(first);
    run.first_frame_bytes = escaped(first.bytes);
    for (std::size_t i = 0; i < script.size(); ++i) {
        const Step& step = script[i];
        Measured m;
        m.label = step.label;
        m.kind = step.kind;
        // The peak has to be read just before the quit key is sent; by then it covers the whole
        // script, and once the process has ended there is nothing left to read.
        if (step.kind == StepKind::quit) run.hwm_kib = s.stat().hwm_kib;
        // Taken before the key is written, so the step's time includes sending it.
        const auto sent = Clock::now();
        s.send(step);
        // After the last key the terminal leaves the full screen and there is no frame to compare.
        // The step therefore waits for the process to end, and its time runs until that wait
        // returns. Only bytes and their classes are kept, while changed cells and bounds stay at
        // their defaults.
        if (step.kind == StepKind::quit) {
            run.exit_status = s.wait_exit(settle_limit);
            m.has_screen = false;
            m.cost.ms = ms_between(sent, Clock::now());
            const auto t = s.take();
            m.cost.bytes = t.bytes.size();
            m.cost.classes = t.classes;
            m.bytes = escaped(t.bytes);
        } else {
            settle_or_throw(s, expected[i + 1], "step " + std::to_string(i + 1) + " (" + step.label + ")");
            const auto t = s.take();
            m.cost = cost_of(t);
            m.bytes = escaped(t.bytes);
            // The limit at 0 keeps a match time that lies before the sending from being reported
            // as a negative duration.
            m.cost.ms = std::max(0.0, ms_between(sent, s.matched_at()));
        }
        run.steps.push_back(m);
        // Measures idling in the slot editor at the one step whose label begins this way. The
        // prefix must agree with the label in the script: if none matches, idle_editor keeps its
        // initial zeros. The wait comes after the step has been stored, so it does not lengthen
        // that step's time.
        if (step.label.rfind("'2' > line end", 0) == 0) run.idle_editor = wait_for_key(s);
    }
    return run;
}

// Instructions per dump of the in-process run: [0] start-up to the first
// frame, [i] step i. Empty when valgrind is missing or fails.
std::vector<std::uint64_t> count_instructions(const std::string& inprocess, const std::string& dir, std::size_t steps) {
    // Callgrind appends a number to this name for each dump the program asks for, starting at .1.
    // A script of n keys is expected to leave n + 1 dumps.
    const std::string out = dir + "/callgrind.out";
    const int status = run_command({"valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, "--dump-instr=no",
                                    "--compress-strings=no", inprocess, dir},
                                   dir + "/callgrind.log");
    std::vector<std::uint64_t> counts;
    if (status != 0) return counts;
    for (std::size_t n = 1; n <= steps + 1; ++n) {
        const std::string text = read_whole(out + "." + std::to_string(n));
        // The first number on the summary line is the instruction count. The search text is 9
        // characters long with its newline, hence the + 9 below, and strtoull skips the space that
        // follows.
        const auto at = text.find("\nsummary:");
        // One dump without a summary discards all the counts, so that a partly filled list cannot
        // assign counts to only some of the keys.
        if (at == std::string::npos) return {};
        counts.push_back(std::strtoull(text.c_str() + at + 9, nullptr, 10));
    }
    return counts;
}

// ---- the report --------------------------------------------------------------------

struct Target {
    // The texts are only for display; met is worked out separately by whoever builds the row. A
    // changed limit must be changed both in the text and in the comparison.
    std::string what, limit, value;
    bool met;
};

std::string yes_no(bool met) { return met ? "met" : "**not met**"; }

constexpr double loader_limit = 2.0;          // x the fgets loop's time
constexpr long loader_growth_limit_kib = 256;  // peak memory, 10^6 lines over 10^5

// The size of kvxcfg as `cmake --install` puts it in place from `build`; 0 when the install fails.
std::uintmax_t installed_size(const std::string& dir, const std::string& build) {
    // Installs into the scratch directory, so the measurement leaves an installed kvxcfg on the
    // machine alone.
    const std::string prefix = dir + "/install";
    if (run_command({KVX_CMAKE_COMMAND, "--install", build, "--prefix", prefix}) != 0) return 0;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(prefix + "/bin/kvxcfg", error);
    std::filesystem::remove_all(prefix, error);
    return error ? 0 : size;
}

constexpr double show_limit = 1.3;  // x the C floor's exec to exit

// The targets of the loader and of --show.
std::vector<Target> file_targets(const std::vector<bench::LoaderFile>& loader_files, const bench::ModeTimes& modes) {
    // Builds the rows that need no terminal, so the short report and the full one both use them.
    // Without loader results only the --show row appears, and the loader then has no say in the
    // exit status.
    std::vector<Target> targets;
    // For example 6.0 ms against a floor of 5.0 ms is 1.20 x and within the limit, while 7.0 ms is
    // 1.40 x and over it.
    const double show_ratio = modes.show_ms / modes.floor_ms;
    targets.push_back({"--show: exec to exit (median of " + std::to_string(modes.runs) + ")",
                       "<= 1.3 x the C floor's (reads KVX.COM, prints the 13 strings)",
                       fixed(modes.show_ms) + " ms vs " + fixed(modes.floor_ms) + " ms = " + fixed(show_ratio) + " x",
                       show_ratio <= show_limit});
    if (!loader_files.empty()) {
        // Only the worst file is held to the limit, which is the same as asking it of every file,
        // and the row can name the file to look at.
        const bench::LoaderSummary s = bench::summarise_loader(loader_files);
        targets.push_back({"definition file loader: each generated file (" + std::to_string(loader_files.size()) + " files)",
                           "<= " + fixed(loader_limit) + " x the fgets loop's time",
                           "worst: " + fixed(s.worst_ratio) + " x (" + s.worst_file + ")", s.worst_ratio <= loader_limit});
        targets.push_back({"definition file loader: peak memory", "flat in the file's size (10^6 lines within 256 KiB of 10^5)",
                           "worst: " + std::to_string(s.worst_growth_kib) + " KiB more (" + s.growth_kind + ")",
                           s.worst_growth_kib <= loader_growth_limit_kib});
    }
    return targets;
}

// The installed size is reported, not held to a limit; false when the install failed.
bool print_installed(std::uintmax_t installed) {
    // A size of 0 is the sign of a failed install. It gets no row in the target table, but the
    // false returned here still makes the benchmark end with status 1.
    if (installed == 0) {
        std::printf("Installed executable: **the install failed**.\n\n");
        return false;
    }
    std::printf("Installed executable (cmake --install of a RelWithDebInfo build, as the README builds it): "
                "%ju bytes.\n\n", installed);
    return true;
}

// The targets as a table; true when every one is met.
bool print_targets(const std::vector<Target>& targets) {
    std::printf("### Targets\n\n| target | limit | measured | |\n|---|---|---|---|\n");
    bool all = true;
    for (const auto& t : targets) {
        std::printf("| %s | %s | %s | %s |\n", t.what.c_str(), t.limit.c_str(), t.value.c_str(), yes_no(t.met).c_str());
        // Every row is printed even after a miss; the combined result ends up in the exit status.
        all = all && t.met;
    }
    std::printf("\n%s\n\n", all ? "Every target is met." : "Some targets are **not met**.");
    return all;
}

void print_modes(const bench::ModeTimes& m) {
    std::printf("### Command-line modes, exec to exit (median of %d, interleaved)\n\n", m.runs);
    std::printf("| program | ms | / floor |\n|---|---:|---:|\n");
    // The floor's own ratio is written as 1.00, since the other two rows are divided by its time.
    // --apply is shown for information only and has no target.
    std::printf("| C floor: reads KVX.COM, prints the 13 strings | %s | 1.00 |\n", fixed(m.floor_ms).c_str());
    std::printf("| kvxcfg --show | %s | %s |\n", fixed(m.show_ms).c_str(), fixed(m.show_ms / m.floor_ms).c_str());
    std::printf("| kvxcfg --apply (a definition file of 7 lines; saves KVX.COM) | %s | %s |\n\n", fixed(m.apply_ms).c_str(),
                fixed(m.apply_ms / m.floor_ms).c_str());
}

void print_steps(const ScriptRun& run) {
    std::printf("### Every key of the script (kvxcfg)\n\n");
    std::printf("| # | key | kind | bytes | cells changed | lower bound | bytes/cell | bytes/bound | on unchanged cells (beyond a skip) | moves | SGR | erase/fill | other | ms | instructions |\n");
    std::printf("|---:|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    // Formats one row. The quit step has no screen to compare, so its cell and bound columns show
    // "-" instead of misleading zeros.
    auto row = [](const std::string& n, const Measured& m) {
        const auto& c = m.cost;
        const std::string changed = m.has_screen ? std::to_string(c.changed) : "-";
        const std::string bound = m.has_screen ? std::to_string(c.lower_bound) : "-";
        // Also "-" when no cell changed, as for a plain cursor move, where the division would be
        // by 0.
        const std::string per_cell = m.has_screen && c.changed ? fixed(double(c.bytes) / double(c.changed)) : "-";
        const std::string ratio = m.has_screen ? ratio_text(c.bytes, c.lower_bound) : "-";
        std::printf("| %s | %s | %s | %zu | %s | %s | %s | %s | %zu (%zu) | %zu | %zu | %zu | %zu | %s | %s |\n", n.c_str(),
                    m.label.c_str(), bench::kind_name(m.kind), c.bytes, changed.c_str(), bound.c_str(),
                    per_cell.c_str(), ratio.c_str(), c.classes.text_unchanged, c.classes.unchanged_excess,
                    c.classes.moves, c.classes.sgr,
                    c.classes.erase, c.classes.other, fixed(c.ms, 1).c_str(),
                    m.instructions ? std::to_string(m.instructions).c_str() : "-");
    };
    // Counts from 1, like the step numbers in the error messages of play_script and in the --bytes
    // listing, so a row can be matched with either.
    for (std::size_t i = 0; i < run.steps.size(); ++i) row(std::to_string(i + 1), run.steps[i]);
    std::printf("\n");
}

void print_kinds(const ScriptRun& run) {
    std::printf("### By kind of key (kvxcfg)\n\n");
    std::printf("| kind | keys | bytes (mean) | bytes (max) | cells changed (mean) | bytes/bound (all keys) | instructions (mean) |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    // Walks the enumeration by value from 0 to quit, so quit has to stay its last member; a kind
    // placed after it would be missing from this table.
    for (int k = 0; k <= static_cast<int>(StepKind::quit); ++k) {
        const auto kind = static_cast<StepKind>(k);
        std::size_t n = 0, bytes = 0, max_bytes = 0, changed = 0, bound = 0;
        std::uint64_t instructions = 0;
        for (const auto& m : run.steps) {
            if (m.kind != kind) continue;
            ++n;
            bytes += m.cost.bytes;
            max_bytes = std::max(max_bytes, m.cost.bytes);
            changed += m.cost.changed;
            // Bytes and bounds are summed first and divided once, so long redraws weigh more than
            // short ones. Keys of 2 bytes against 1 and 30 against 30 give 32 / 31 = 1.03, where
            // the mean of their ratios would be 1.50.
            bound += m.cost.lower_bound;
            instructions += m.instructions;
        }
        // A kind the script does not use gets no row, which also keeps the means below from
        // dividing by 0.
        if (n == 0) continue;
        const bool screen = kind != StepKind::quit;
        std::printf("| %s | %zu | %s | %zu | %s | %s | %s |\n", bench::kind_name(kind), n,
                    fixed(double(bytes) / double(n)).c_str(), max_bytes,
                    screen ? fixed(double(changed) / double(n), 1).c_str() : "-",
                    screen ? ratio_text(bytes, bound).c_str() : "-",
                    instructions ? std::to_string(instructions / n).c_str() : "-");
    }
    std::printf("\n");
}

// Takes all measurements first and prints afterwards. Progress goes to stderr, so stdout holds
// nothing but the Markdown report and can be redirected to a file. The result is the exit status:
// 0 when all targets are met, 1 when one is missed or the install failed. A measurement that
// cannot be carried out throws instead.
int bench_main(const Options& options) {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char dir_template[] = "/tmp/kvxbench.XXXXXX";
    if (!mkdtemp(dir_template)) throw std::runtime_error("mkdtemp failed");
    const std::string dir = dir_template;
    const std::string sample = dir + "/KVX.COM";
    if (run_command({KVX_SAMPLE_BINARY, sample}) != 0) throw std::runtime_error("kvx-sample failed");
    // Kept to find out after the script whether the session in the terminal altered the file.
    const std::string original = read_whole(sample);

    std::vector<bench::LoaderFile> loader_files;
    if (options.loader) loader_files = bench::measure_loader(dir, 3);
    std::fprintf(stderr, "kvxbench: --show and --apply, %d runs each...\n", options.runs);
    const std::string modes_dir = dir + "/modes";  // --apply saves its KVX.COM
    std::filesystem::create_directory(modes_dir);
    // A second sample of its own, so that the saves of --apply leave the first one as the terminal
    // part expects it.
    if (run_command({KVX_SAMPLE_BINARY, modes_dir + "/KVX.COM"}) != 0) throw std::runtime_error("kvx-sample failed");
    const bench::ModeTimes modes = bench::measure_modes(modes_dir, options.runs);
    std::fprintf(stderr, "kvxbench: --test-print and --preview, %d runs each...\n", options.runs);
    const bench::PrintTimes print = bench::measure_print(modes_dir, options.runs);
    std::vector<bench::ImageSave> image_saves;
    if (options.images) image_saves = bench::measure_image_saves(dir, options.runs);
    const std::uintmax_t installed = installed_size(dir, options.install_from);
    // The short report ends here, before any pseudo-terminal session is started. It still judges
    // the loader, --show, the install and the images, so its exit status means the same as that of
    // the full report.
    if (!options.terminal) {
        std::printf("## kvxcfg benchmark: the definition file loader, --show and --apply, the installed executable\n\n");
        const bool targets_met = print_targets(file_targets(loader_files, modes));
        // print_installed stands on the left of && on purpose: on the right it would be skipped
        // after a missed target, and its line would be missing from the report.
        const bool all = print_installed(installed) && targets_met;
        print_modes(modes);
        bench::print_print(print);
        const bool images_met = bench::print_image_saves(image_saves);
        if (!loader_files.empty()) bench::print_loader(loader_files);
        return all && images_met ? 0 : 1;
    }

    const std::vector<Step> script = bench::key_script();
    int model_status = -1;
    // The expected screens come from the program's own procedure run in this process, not from
    // stored files. They hold the first frame and one more screen for each key read.
    const std::vector<Snapshot> expected = bench::expected_screens(dir, script, model_status);
    // With a different count the program stopped early or asked for more keys than the script has,
    // and play_script's expected[i + 1] would no longer belong to step i.
    if (expected.size() != script.size() + 1 || model_status != 0)
        throw std::runtime_error("the in-process run read " + std::to_string(expected.size() - 1) +
                                 " keys of the script's " + std::to_string(script.size()));

    const std::vector<std::string> kvxcfg{KVXCFG_BINARY}, floor{KVX_FLOOR_BINARY};
    std::fprintf(stderr, "kvxbench: %d first frames each of kvxcfg and the floor...\n", options.runs);
    std::vector<FrameRun> runs_kvx, runs_floor;
    // The two programs take turns, so a slow spell of the machine hits both about equally. The
    // floor is held to kvxcfg's own first frame, so it has to draw exactly the same screen; when
    // the main menu changes, bench/floor must change with it.
    for (int r = 0; r < options.runs; ++r) {
        runs_floor.push_back(first_frame(floor, dir, expected[0]));
        runs_kvx.push_back(first_frame(kvxcfg, dir, expected[0]));
    }
    // The third wait is the one inside play_script, in the slot editor.
    std::fprintf(stderr, "kvxbench: waiting 2 s for a key, three times...\n");
    const Idle idle_floor = idle_in_first_frame(floor, dir, expected[0]);
    const Idle idle_menu = idle_in_first_frame(kvxcfg, dir, expected[0]);
    std::fprintf(stderr, "kvxbench: the key script (%zu keys)...\n", script.size());
    ScriptRun run = play_script(KVXCFG_BINARY, dir, script, expected);
    // Reported in the opening paragraph of the report only; it is not one of the targets.
    const bool file_kept = read_whole(sample) == original;

    std::vector<std::uint64_t> instructions;
    if (options.callgrind) {
        std::fprintf(stderr, "kvxbench: counting instructions with callgrind...\n");
        instructions = count_instructions(KVX_INPROCESS_BINARY, dir, script.size());
        // instructions[0] is the start-up, so step i takes entry i + 1. Both limits are needed
        // because the list is empty when valgrind is missing or failed, and then the steps keep
        // their 0.
        for (std::size_t i = 0; i < run.steps.size() && i + 1 < instructions.size(); ++i)
            run.steps[i].instructions = instructions[i + 1];
    }

    // ---- figures
    std::vector<double> ms_kvx, ms_floor;
    // Starts from the peak of the script run and is raised by any first-frame run that used more.
    // The floor plays no script, so its peak comes from its first frames alone.
    std::uint64_t hwm_floor = 0, hwm_kvx = run.hwm_kib;
    for (const auto& r : runs_kvx) ms_kvx.push_back(r.ms), hwm_kvx = std::max(hwm_kvx, r.stat.hwm_kib);
    for (const auto& r : runs_floor) ms_floor.push_back(r.ms), hwm_floor = std::max(hwm_floor, r.stat.hwm_kib);
    const double med_kvx = quantile(ms_kvx, 0.5), med_floor = quantile(ms_floor, 0.5);
    // Bytes and cells are taken from the first run of each program; only times and memory use all
    // the runs.
    const bench::StepCost frame_kvx = runs_kvx.front().cost, frame_floor = runs_floor.front().cost;

    double typed_bytes = 0;
    int typed = 0;
    std::size_t bs_max = 0, ignored_max = 0, again_unchanged = 0;
    long move_excess = 0;        // bytes of a cursor-only key beyond its own cursor movement
    std::size_t move_optimal_excess = 0;  // beyond the cheapest movement
    double switch_worst = 0;
    std::string switch_worst_label;
    std::size_t switch_bytes = 0, switch_bound = 0;
    std::size_t panel_bytes = 0, panel_bound = 0;  // keys typed with the decode panel shown
    std::size_t panel_unchanged = 0;
    std::size_t script_bytes = 0, script_bound = 0;  // every key that leaves a full screen to compare
    for (const auto& m : run.steps) {
        const auto& c = m.cost;
        // Leaves out the quit step, which has no lower bound and would add bytes with nothing to
        // compare them to.
        if (m.has_screen) script_bytes += c.bytes, script_bound += c.lower_bound;
        // Each kind of key feeds the figures of its own target: typing is averaged, screen
        // switches are summed and also judged one by one, and the rest keep their worst case.
        switch (m.kind) {
        case StepKind::type_end: typed_bytes += double(c.bytes), ++typed; break;
        case StepKind::backspace_end: bs_max = std::max(bs_max, c.bytes); break;
        case StepKind::cursor_move: {
            // Its own movement: movement bytes only (writing through unchanged
            // cells no dearer than a skip counts as moving), no more than an
            // absolute address of the new place.
            const std::size_t not_moving = c.bytes - c.classes.moves - (c.classes.text_unchanged - c.classes.unchanged_excess);
            // Adds the bytes that are not movement to those beyond the dearer of the two
            // allowances. A key sending 4 bytes, all of them moves, with an address of 7 and a
            // cheapest move of 4, gives 0 + max(0, 4 - 7) = 0. With 9 such bytes it gives 0 + 2 =
            // 2. The signed type matters, because the difference is often negative.
            const long over = long(not_moving) + std::max(0L, long(c.bytes) - long(std::max(c.address_bytes, c.move_bound)));
            // A cursor key that changed a cell breaks the condition of its target, so the large
            // addition makes the row fail however few bytes were sent.
            move_excess = std::max(move_excess, over + (c.changed ? 1000000 : 0));
            // The comparison comes first because these are unsigned values, and a smaller count
            // minus the bound would wrap around to a huge one.
            move_optimal_excess = std::max(move_optimal_excess, c.bytes > c.move_bound ? c.bytes - c.move_bound : 0);
            break;
        }
        case StepKind::ignored: ignored_max = std::max(ignored_max, c.bytes); break;
        case StepKind::menu_again: again_unchanged = std::max(again_unchanged, c.classes.unchanged_excess); break;
        case StepKind::switch_screen: {
            switch_bytes += c.bytes;
            switch_bound += c.lower_bound;
            // Bytes sent where none were needed have no finite ratio. The very large value makes
            // the target fail, while no bytes against no bound counts as 0.
            const double r = c.lower_bound ? double(c.bytes) / double(c.lower_bound) : (c.bytes ? 1e9 : 0);
            // The label is kept with the ratio so that the report can name the key; of equal
            // ratios the first one stays.
            if (r > switch_worst) switch_worst = r, switch_worst_label = m.label;
            break;
        }
        case StepKind::panel_type: {
            panel_bytes += c.bytes;
            panel_bound += c.lower_bound;
            panel_unchanged = std::max(panel_unchanged, c.classes.unchanged_excess);
            break;
        }
        default: break;
        }
    }
    // A group without any keys gets a ratio of 0 here and in the lines below, which avoids the
    // division and counts as met.
    const double panel_all = panel_bound ? double(panel_bytes) / double(panel_bound) : 0;
    const double typed_mean = typed ? typed_bytes / typed : 0;
    const double switch_all = switch_bound ? double(switch_bytes) / double(switch_bound) : 0;
    const double script_all = script_bound ? double(script_bytes) / double(script_bound) : 0;
    const double frame_ratio = double(frame_kvx.bytes) / double(frame_floor.bytes);
    const double exec_ratio = med_kvx / med_floor;
    std::uint64_t script_instructions = 0;
    // Starts at 1 to leave out the start-up, which the report shows on its own.
    for (std::size_t i = 1; i < instructions.size(); ++i) script_instructions += instructions[i];

    // One row per target, each with its text, limit, measured value and verdict. Several verdicts
    // repeat a number that also stands in the limit text, such as 1.2 for the screen switches, so
    // both need the same edit. The memory row compares KiB, hence + 1024 for 1 MiB.
    std::vector<Target> targets{
        {"character typed at the end of a slot text (" + std::to_string(typed) + " keys)", "<= 2 bytes on average",
         fixed(typed_mean) + " bytes", typed_mean <= 2.0},
        {"Backspace at the end of a slot text", "<= 4 bytes", std::to_string(bs_max) + " bytes (worst)", bs_max <= 4},
        {"cursor move inside the text, no cell changed (Left, Right, Home, End, Ctrl-Left, Ctrl-Right)",
         "<= the cursor movement's own bytes (movement only, at most one absolute address)",
         "worst: " + std::to_string(move_excess) + " bytes over (" + std::to_string(move_optimal_excess) +
             " over the cheapest movement)",
         move_excess <= 0},
        {"menu drawn again after Enter left a YES/NO field unchanged",
         "no bytes for unchanged cells beyond cursor movement",
         std::to_string(again_unchanged) + " bytes (worst)", again_unchanged == 0},
        {"key refused by a menu (nothing to draw)", "0 bytes", std::to_string(ignored_max) + " bytes (worst)",
         ignored_max == 0},
        {"switching screens (menu to menu, to an option screen's help panel and prompt, and back): all such keys together",
         "<= 1.2 x lower bound", std::to_string(switch_bytes) + " vs " + std::to_string(switch_bound) + " = " + fixed(switch_all) + " x",
         switch_all <= 1.2},
        {"switching screens: each key by itself", "<= 1.2 x lower bound",
         fixed(switch_worst) + " x (worst: " + switch_worst_label + ")", switch_worst <= 1.2},
        {"whole key script: every key but the last (which leaves the full screen), all together", "<= 1.1 x lower bound",
         std::to_string(script_bytes) + " vs " + std::to_string(script_bound) + " = " + fixed(script_all) + " x",
         script_all <= 1.1},
        {"key typed with the decode panel shown (F2): only the decode rows' changed cells",
         "no bytes for unchanged cells beyond cursor movement",
         std::to_string(panel_unchanged) + " bytes (worst); all such keys " + std::to_string(panel_bytes) + " vs " +
             std::to_string(panel_bound) + " = " + fixed(panel_all) + " x the lower bound",
         panel_unchanged == 0},
        {"first frame bytes", "<= 1.3 x the floor's",
         std::to_string(frame_kvx.bytes) + " vs " + std::to_string(frame_floor.bytes) + " = " + fixed(frame_ratio) + " x",
         frame_ratio <= 1.3},
        {"exec to first frame (median of " + std::to_string(options.runs) + ")", "<= 1.3 x the floor's",
         fixed(med_kvx) + " ms vs " + fixed(med_floor) + " ms = " + fixed(exec_ratio) + " x", exec_ratio <= 1.3},
        {"peak resident memory (VmHWM)", "<= the floor's + 1 MiB",
         std::to_string(hwm_kvx) + " KiB vs " + std::to_string(hwm_floor) + " KiB (+" +
             std::to_string(long(hwm_kvx) - long(hwm_floor)) + " KiB)",
         hwm_kvx <= hwm_floor + 1024},
        {"waiting 2 s for a key in the main menu", "no CPU time, no wake-ups",
         std::to_string(idle_menu.cpu_ns) + " ns, " + std::to_string(idle_menu.ticks) + " ticks, " +
             std::to_string(idle_menu.switches) + " wake-ups, " + std::to_string(idle_menu.bytes) + " bytes",
         idle_menu.quiet()},
        {"waiting 2 s for a key in the slot editor", "no CPU time, no wake-ups",
         std::to_string(run.idle_editor.cpu_ns) + " ns, " + std::to_string(run.idle_editor.ticks) + " ticks, " +
             std::to_string(run.idle_editor.switches) + " wake-ups, " + std::to_string(run.idle_editor.bytes) + " bytes",
         run.idle_editor.quiet()},
    };
    // The rows may be moved out, since the list returned by file_targets is a temporary that
    // nothing else uses.
    for (Target& t : file_targets(loader_files, modes)) targets.push_back(std::move(t));

    std::printf("## kvxcfg benchmark\n\n");
    std::printf("%zu keys on a sample KVX.COM in an 80 x 25 pseudo-terminal, TERM=xterm-256color, LANG=C.UTF-8; "
                "kvxcfg exited with status %d and KVX.COM was %s.\n\n",
                script.size(), run.exit_status, file_kept ? "left as it was" : "**changed**");
    const bool targets_met = print_targets(targets);
    // As in the short report, the install line is printed first and the target result joined after
    // it, so a miss does not suppress the line.
    const bool all = print_installed(installed) && targets_met;

    std::printf("### First frame and start-up\n\n");
    std::printf("| | kvxcfg | floor | kvxcfg / floor |\n|---|---:|---:|---:|\n");
    std::printf("| bytes of the first frame | %zu | %zu | %s |\n", frame_kvx.bytes, frame_floor.bytes, fixed(frame_ratio).c_str());
    std::printf("| cells changed | %zu | %zu | |\n", frame_kvx.changed, frame_floor.changed);
    std::printf("| lower bound | %zu | %zu | |\n", frame_kvx.lower_bound, frame_floor.lower_bound);
    std::printf("| bytes / lower bound | %s | %s | |\n", ratio_text(frame_kvx.bytes, frame_kvx.lower_bound).c_str(),
                ratio_text(frame_floor.bytes, frame_floor.lower_bound).c_str());
    // Glyphs are the sum of those written to changed and to unchanged cells, so that the five
    // groups show where the first frame's bytes went.
    std::printf("| glyphs / moves / SGR / erase+fill / other bytes | %zu / %zu / %zu / %zu / %zu | %zu / %zu / %zu / %zu / %zu | |\n",
                frame_kvx.classes.text_changed + frame_kvx.classes.text_unchanged, frame_kvx.classes.moves,
                frame_kvx.classes.sgr, frame_kvx.classes.erase, frame_kvx.classes.other,
                frame_floor.classes.text_changed + frame_floor.classes.text_unchanged, frame_floor.classes.moves,
                frame_floor.classes.sgr, frame_floor.classes.erase, frame_floor.classes.other);
    std::printf("| exec to first frame, median (ms) | %s | %s | %s |\n", fixed(med_kvx).c_str(), fixed(med_floor).c_str(),
                fixed(exec_ratio).c_str());
    // With the default 21 runs the quartiles fall on indexes 5 and 15 of the sorted times, so no
    // interpolation is needed.
    std::printf("| interquartile range (ms) | %s - %s | %s - %s | |\n", fixed(quantile(ms_kvx, 0.25)).c_str(),
                fixed(quantile(ms_kvx, 0.75)).c_str(), fixed(quantile(ms_floor, 0.25)).c_str(),
                fixed(quantile(ms_floor, 0.75)).c_str());
    std::printf("| min - max (ms) | %s - %s | %s - %s | |\n", fixed(quantile(ms_kvx, 0)).c_str(),
                fixed(quantile(ms_kvx, 1)).c_str(), fixed(quantile(ms_floor, 0)).c_str(),
                fixed(quantile(ms_floor, 1)).c_str());
    // The difference is taken on signed values: kvxcfg may use less memory than the floor, and an
    // unsigned result would then wrap. The + in the format shows the sign either way.
    std::printf("| peak resident memory, VmHWM (KiB) | %llu | %llu | %+lld KiB |\n", (unsigned long long)hwm_kvx,
                (unsigned long long)hwm_floor, (long long)hwm_kvx - (long long)hwm_floor);
    std::printf("| waiting 2 s in the main menu: CPU ns / ticks / wake-ups | %llu / %llu / %llu | %llu / %llu / %llu | |\n",
                (unsigned long long)idle_menu.cpu_ns, (unsigned long long)idle_menu.ticks,
                (unsigned long long)idle_menu.switches, (unsigned long long)idle_floor.cpu_ns,
                (unsigned long long)idle_floor.ticks, (unsigned long long)idle_floor.switches);
    // Also guards instructions[0], which does not exist when the counting was turned off or
    // failed.
    if (!instructions.empty())
        std::printf("| instructions, in-process: start-up to first frame / whole script / per key | %llu / %llu / %llu | | |\n",
                    (unsigned long long)instructions[0], (unsigned long long)script_instructions,
                    (unsigned long long)(script_instructions / script.size()));
    std::printf("\nTimes of the %d runs each, interleaved, kvxcfg (ms):", options.runs);
    // Printed in the order in which they were measured, because quantile sorted only copies. A
    // drift over the runs can be seen by reading the two lists side by side.
    for (double v : ms_kvx) std::printf(" %s", fixed(v).c_str());
    std::printf("\nfloor (ms):");
    for (double v : ms_floor) std::printf(" %s", fixed(v).c_str());
    std::printf("\n\n");

    print_modes(modes);
    bench::print_print(print);
    const bool images_met = bench::print_image_saves(image_saves);
    if (!loader_files.empty()) bench::print_loader(loader_files);
    print_kinds(run);
    print_steps(run);

    std::printf("### Definitions\n\n");
    // These texts explain the columns to the reader of the report and are not derived from the
    // code. When a measurement changes its method, the matching entry has to be changed by hand.
    std::printf("- Bytes: everything kvxcfg wrote to the terminal for the key, from sending the key to the settled screen:\n"
                "  the screen shows the program's own model after that key (characters and cursor), the program has read\n"
                "  all of its input and sleeps in a read of the terminal without a timeout, and no byte is left to read.\n");
    std::printf("- Cells changed: cells of the emulated screen (libvterm) that look different after the key: another\n"
                "  character, colour or attribute (a blank counts only by its background).\n");
    std::printf("- On unchanged cells: bytes of glyphs written into cells that ended as they were; in brackets, what\n"
                "  they cost beyond a cursor move over the same cells (ESC[nC), i.e. what writing through wasted.\n");
    std::printf("- Cursor movement's own bytes: the cheapest cursor move from the old to the new place, as in the lower bound.\n");
    std::printf("- CPU time: /proc/PID/schedstat (ns on the CPU) and /proc/PID/stat utime + stime (ticks); wake-ups:\n"
                "  voluntary + nonvoluntary context switches from /proc/PID/status; peak memory: VmHWM.\n");
    std::printf("- Instructions: valgrind --tool=callgrind on bench/inprocess (the main procedure with the console headless,\n"
                "  on the same keys, without the terminal output), counts dumped at every key read.\n");
    // This definition comes from the bench code through a call, unlike the fixed texts around it.
    std::printf("- %s\n", bench::lower_bound_definition());
    if (options.show_bytes) {
        std::printf("\n### Bytes of every step\n\nfirst frame: %s\n", run.first_frame_bytes.c_str());
        for (std::size_t i = 0; i < run.steps.size(); ++i)
            std::printf("%zu %s: %s\n", i + 1, run.steps[i].label.c_str(), run.steps[i].bytes.c_str());
    }
    // A missed image target fails the run as well, though it appears in its own section and not in
    // the target table above.
    return all && images_met ? 0 : 1;
}

}  // namespace

// Reads the options and runs the benchmark. Status 2 means that it could not be carried out,
// through a wrong option or an exception, and so differs from the 1 of a missed target.
int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value but stands last fails this test and falls through to the
        // usage text.
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            // atoi gives 0 for text that is no number. Raising the count to at least 1 keeps the
            // lists of times from being empty, which quantile and front() rely on.
            options.runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--no-callgrind") == 0) {
            options.callgrind = false;
        } else if (std::strcmp(argv[i], "--bytes") == 0) {
            options.show_bytes = true;
        } else if (std::strcmp(argv[i], "--no-loader") == 0) {
            options.loader = false;
        } else if (std::strcmp(argv[i], "--no-terminal") == 0) {
            options.terminal = false;
        } else if (std::strcmp(argv[i], "--no-images") == 0) {
            options.images = false;
        } else if (std::strcmp(argv[i], "--install-from") == 0 && i + 1 < argc) {
            options.install_from = argv[++i];
        } else {
            std::fprintf(stderr, "usage: kvxbench [--runs N] [--no-callgrind] [--bytes] [--no-loader] [--no-terminal] [--no-images]"
                                 " [--install-from BUILD-DIR]\n");
            return 2;
        }
    }
    try {
        return bench_main(options);
    } catch (const std::exception& e) {
        // The report may be partly printed or not at all by now, so the reason goes to stderr.
        std::fprintf(stderr, "kvxbench: %s\n", e.what());
        return 2;
    }
}
