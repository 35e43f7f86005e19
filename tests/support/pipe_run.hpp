// Test support: runs a program with its standard streams on pipes, as a
// shell script runs it: standard input from /dev/null or the bytes given,
// standard output and standard error captured, the exit status returned.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvxtest {

struct PipeRun {
    std::string program;                                     // a path, or a name looked up along PATH
    std::vector<std::string> args;                           // after the program name
    std::string directory;                                   // the working directory; empty: this one
    std::vector<std::pair<std::string, std::string>> env;    // set on top of this environment
    std::string output_file = {};                            // standard output goes here when given
    std::string input = {};                                  // standard input; empty: /dev/null
};

struct PipeResult {
    std::string out;   // standard output
    std::string err;   // standard error
    int status = -1;   // exit status; -1 when the program did not exit by itself
};

// Runs it to its end.
PipeResult run_piped(const PipeRun& run);

// The last line on standard error of a command-line mode (--show, --apply,
// --set, --reset) that ends abnormally.
inline const std::string mode_termination = "kvxcfg: Abnormal program termination\n";

}  // namespace kvxtest
