// core/process: the program runs as a child; this process drains its two
// outputs through one poll loop, so that neither can block the other
// whatever the amounts.

#include "core/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/file_descriptor.hpp"

extern char** environ;

namespace core {

namespace {

// Descriptors handed to the child are moved to 10 and up first, so that the
// dup2 steps onto 0 to 3 never overwrite one another (this process may run
// with some of 0 to 2 closed).
constexpr int first_free_fd = 10;

struct Pipe {
    Fd read_end;
    Fd write_end;
};

Fd high_copy(int fd) { return Fd(::fcntl(fd, F_DUPFD_CLOEXEC, first_free_fd)); }

bool open_pipe(Pipe& pipe) {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) return false;
    const Fd low_read(ends[0]);
    const Fd low_write(ends[1]);
    pipe.read_end = high_copy(low_read.get());
    pipe.write_end = high_copy(low_write.get());
    return pipe.read_end.valid() && pipe.write_end.valid();
}

// A NULL-terminated vector of C strings over `texts`, which must outlive it.
std::vector<char*> c_strings(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// The child's attributes: its own session, no signal blocked, and the
// signals this process handles, holds or ignores at their defaults.
struct SpawnAttributes {
    posix_spawnattr_t value{};
    SpawnAttributes() {
        ::posix_spawnattr_init(&value);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ, SIGWINCH, SIGCHLD})
            sigaddset(&defaults, signal);
        ::posix_spawnattr_setsigmask(&value, &none);
        ::posix_spawnattr_setsigdefault(&value, &defaults);
        ::posix_spawnattr_setflags(&value, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&value); }
};

struct SpawnActions {
    posix_spawn_file_actions_t value{};
    SpawnActions() { ::posix_spawn_file_actions_init(&value); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&value); }
};

// The two pipes of a run, seen from this process; an end closed when it is done.
struct ChildPipes {
    Pipe output, errors;
};

// Starts the program with its ends of the pipes; the pid, or -1 with errno
// in `error`.
pid_t start(const ProgramRun& run, ChildPipes& pipes, const std::vector<Fd>& shared, int& error) {
    SpawnActions actions;
    ::posix_spawn_file_actions_addopen(&actions.value, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions.value, pipes.output.write_end.get(), 1);
    ::posix_spawn_file_actions_adddup2(&actions.value, pipes.errors.write_end.get(), 2);
    for (std::size_t i = 0; i < shared.size(); ++i)
        ::posix_spawn_file_actions_adddup2(&actions.value, shared[i].get(), static_cast<int>(3 + i));
    const SpawnAttributes attributes;
    const std::vector<char*> argv = c_strings(run.arguments);
    const std::vector<char*> envp = c_strings(run.environment);
    pid_t pid = -1;
    error = ::posix_spawnp(&pid, argv[0], &actions.value, &attributes.value, argv.data(), envp.data());
    return error == 0 ? pid : -1;
}

// Appends what one read gives to `to`; false at the end of the output or on
// an error other than an interruption.
bool drain(int fd, std::string& to) {
    std::array<char, 16384> buffer{};
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    to.append(buffer.data(), static_cast<std::size_t>(n));
    return true;
}

// The poll loop: until both outputs have ended.
void exchange(ChildPipes& pipes, ProgramResult& result, std::size_t limit, pid_t pid) {
    Fd& out = pipes.output.read_end;
    Fd& err = pipes.errors.read_end;
    while (out.valid() || err.valid()) {
        std::array<pollfd, 2> watched{{{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}}};
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (watched[0].revents != 0 && !drain(out.get(), result.output)) out.close();
        if (watched[1].revents != 0 && !drain(err.get(), result.errors)) err.close();
        if (result.output.size() > limit && !result.output_cut) {
            result.output_cut = true;
            ::kill(pid, SIGKILL);
        }
    }
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ProgramResult run_program(const ProgramRun& run) {
    ProgramResult result;
    ChildPipes pipes;
    if (!open_pipe(pipes.output) || !open_pipe(pipes.errors)) {
        result.start_error = errno;
        return result;
    }
    std::vector<Fd> shared;
    for (const int fd : run.shared_fds) {
        shared.push_back(high_copy(fd));
        if (!shared.back().valid()) {
            result.start_error = errno;
            return result;
        }
    }
    const pid_t pid = start(run, pipes, shared, result.start_error);
    if (pid < 0) return result;
    // The child's ends stay open in the child only: the end of its output
    // is then seen here when it ends.
    pipes.output.write_end.close();
    pipes.errors.write_end.close();
    exchange(pipes, result, run.output_limit, pid);
    result.status = wait_for(pid);
    return result;
}

std::vector<std::string> current_environment() {
    std::vector<std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) variables.emplace_back(*entry);
    return variables;
}

}  // namespace core
