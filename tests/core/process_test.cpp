// Running another program: its outputs taken, its status, descriptors shared with it.

#include "core/process.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/file_descriptor.hpp"

namespace {

// Starts small programs through core::run_program and compares their captured output, error text,
// status and start error with what those programs must produce. Each test goes through run(),
// which passes on this process's environment. A descriptor of 0 or above is shared and appears in
// the program as descriptor 3; the default of -1 shares none.
core::ProgramResult run(std::vector<std::string> arguments, int shared_fd = -1) {
    core::ProgramRun program;
    program.arguments = std::move(arguments);
    program.environment = core::current_environment();
    if (shared_fd >= 0) program.shared_fds = {shared_fd};
    return core::run_program(program);
}

TEST(Process, LargeOutputsFlowWithoutBlocking) {
    // More than a pipe holds, on standard output and standard error at once,
    // from data handed over as descriptor 3.
    std::vector<std::uint8_t> input(1 << 20);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 7);
    const core::Fd data(::memfd_create("process-test", MFD_CLOEXEC));
    ASSERT_TRUE(data.valid());
    ASSERT_TRUE(core::write_fully_at(data.get(), input, 0));
    // tee sends the same megabyte to both outputs, so a parent that drained one pipe to its end
    // before reading the other would leave tee stuck on the full one.
    const core::ProgramResult result = run({"sh", "-c", "tee /dev/stderr </dev/fd/3"}, data.get());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, std::string(input.begin(), input.end()));
    EXPECT_EQ(result.errors, result.output);
    EXPECT_EQ(run({"sh", "-c", "cat"}).output, "") << "standard input is /dev/null";
}

TEST(Process, StatusAndStartFailure) {
    EXPECT_EQ(run({"sh", "-c", "exit 7"}).status, 7);
    // Death by a signal gives -1, which no exit status (0 to 255) can be mistaken for.
    EXPECT_EQ(run({"sh", "-c", "kill -KILL $$"}).status, -1);
    const core::ProgramResult missing = run({"kvxcfg-no-such-program"});
    EXPECT_EQ(missing.start_error, ENOENT);
}

TEST(Process, NoTerminalAndTheSharedDescriptorAsThree) {
    // A failed redirection on exec ends a non-interactive shell with a nonzero status.
    const core::ProgramResult tty = run({"sh", "-c", "exec 9</dev/tty"});
    EXPECT_NE(tty.status, 0);  // no controlling terminal: the screen stays ours

    char name[] = "/tmp/kvxcfg-process-XXXXXX";
    const core::Fd file(::mkostemp(name, O_CLOEXEC));
    ASSERT_TRUE(file.valid());
    ASSERT_EQ(::write(file.get(), "shared", 6), 6);
    // The write left the offset at 6, but opening /dev/fd/3 on Linux opens the file anew, so cat
    // reads from the start.
    const core::ProgramResult shared = run({"cat", "/dev/fd/3"}, file.get());
    ::unlink(name);
    EXPECT_EQ(shared.output, "shared");
}

}  // namespace
