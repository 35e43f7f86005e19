/*
 * Runs a program with pipes on its output streams and collects what it writes until it ends.
 * run_piped makes the pipes, lets input_pipe fork a feeder for the input, forks the program, and
 * closes its own copies of the child's ends before drain reads. The processes are reaped only
 * after both streams have ended.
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

// Standard input: /dev/null, or the read end of a pipe that a process of
// its own fills with `input` (a program that stops reading ends only that
// process), as a shell pipeline feeds it. -1 on failure.
int input_pipe(const std::string& input, pid_t& feeder) {
    if (input.empty()) return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) return -1;
    feeder = ::fork();
    if (feeder == 0) {
        ::close(ends[0]);
        for (std::size_t at = 0; at < input.size();) {
            // A write may take only part of the rest, so the loop advances by what was accepted.
            // Once nobody reads the pipe, SIGPIPE or the failed write ends this process.
            const ssize_t n = ::write(ends[1], input.data() + at, input.size() - at);
            if (n <= 0) ::_exit(0);
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    if (feeder < 0) {
        ::close(ends[0]);
        return -1;
    }
    return ends[0];
}

// In the child: the streams, the directory and the environment, then the program.
[[noreturn]] void start_child(const PipeRun& run, int in, int out, int err) {
    // The copies dup2 makes lose the close-on-exec flag, while the pipe ends they came from close
    // at execvp. Status 126 marks a failed setup, 127 a program that could not be executed.
    if (in < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::dup2(err, STDERR_FILENO) < 0)
        ::_exit(126);
    // The file must already exist, as it is opened without O_CREAT. A relative name is resolved
    // before the change of directory, and result.out then stays empty.
    if (!run.output_file.empty()) {
        const int file = ::open(run.output_file.c_str(), O_WRONLY);
        if (file < 0 || ::dup2(file, STDOUT_FILENO) < 0) ::_exit(126);
    }
    if (!run.directory.empty() && ::chdir(run.directory.c_str()) != 0) ::_exit(126);
    // Set before execvp, so a PATH given here also decides where the program is looked up.
    for (const auto& [name, value] : run.env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(run.program.c_str())};
    for (const std::string& arg : run.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(run.program.c_str(), argv.data());
    ::_exit(127);
}

// Reads both pipes until both have ended.
void drain(int out, int err, PipeResult& result) {
    std::array<pollfd, 2> fds{pollfd{out, POLLIN, 0}, pollfd{err, POLLIN, 0}};
    std::array<std::string*, 2> into{&result.out, &result.err};
    int open_count = 2;
    std::array<char, 4096> buffer{};
    while (open_count > 0) {
        // Both pipes are watched together: reading one to its end first could leave the program
        // blocked on the other once that was full.
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n > 0) {
                into[i]->append(buffer.data(), static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so an ended stream no longer wakes the loop.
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
    pid_t feeder = -1;
    const int in = input_pipe(run.input, feeder);
    const pid_t child = ::fork();
    if (child < 0) return result;
    if (child == 0) start_child(run, in, out[1], err[1]);
    // With this copy left open, a feeder whose program stopped reading would block on a full pipe
    // instead of ending. It also inherited the output pipes, so drain would then never see their
    // end.
    if (in >= 0) ::close(in);
    ::close(out[1]);
    ::close(err[1]);
    drain(out[0], err[0], result);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int fed = 0;
    while (feeder > 0 && ::waitpid(feeder, &fed, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace kvxtest
