/*
 * Runs a program to its end and collects what it writes to two pipes. run_piped forks; the child
 * wires up its streams and executes the program, while the parent reads both pipes until they end
 * and only then waits for the status. Waiting first could hang, since a child that fills a pipe
 * blocks until it is read.
 */
#include "support/pipe_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

namespace kvxtest {

namespace {

// In the child: the streams, the directory and the environment, then the program.
[[noreturn]] void start_child(const PipeRun& run, int out, int err) {
    const int null = ::open("/dev/null", O_RDONLY);
    // dup2 leaves close-on-exec off on the copies, so the streams survive execv while the pipes'
    // own descriptors close.
    if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::dup2(err, STDERR_FILENO) < 0)
        ::_exit(126);
    if (!run.output_file.empty()) {
        // The file must exist, as it is neither created nor emptied. It takes the pipe's place, so
        // PipeResult::out stays empty.
        const int file = ::open(run.output_file.c_str(), O_WRONLY);
        if (file < 0 || ::dup2(file, STDOUT_FILENO) < 0) ::_exit(126);
    }
    if (!run.directory.empty() && ::chdir(run.directory.c_str()) != 0) ::_exit(126);
    for (const auto& [name, value] : run.env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(run.program.c_str())};
    for (const std::string& arg : run.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(run.program.c_str(), argv.data());
    ::_exit(127);
}

// Reads both pipes until both have ended.
void drain(int out, int err, PipeResult& result) {
    std::array<pollfd, 2> fds{pollfd{out, POLLIN, 0}, pollfd{err, POLLIN, 0}};
    std::array<std::string*, 2> into{&result.out, &result.err};
    int open_count = 2;
    std::array<char, 4096> buffer{};
    while (open_count > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n > 0) {
                into[i]->append(buffer.data(), static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the ended pipe keeps its slot and the
                // indexes of fds and into still match.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

}  // namespace

PipeResult run_piped(const PipeRun& run) {
    PipeResult result;
    std::array<int, 2> out{}, err{};
    if (::pipe2(out.data(), O_CLOEXEC) != 0) return result;
    if (::pipe2(err.data(), O_CLOEXEC) != 0) return result;
    const pid_t child = ::fork();
    if (child < 0) return result;
    if (child == 0) start_child(run, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    // The parent has closed its write ends by now; with one left open, read would never report the
    // end.
    drain(out[0], err[0], result);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace kvxtest
