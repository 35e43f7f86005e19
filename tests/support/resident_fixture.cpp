/*
 * Inspects the directories around a save, builds larger test data, and checks saves that fail.
 * status_in_child runs a step in a forked process, so that changes such as drop_root stay out of
 * the test process, and brings its error text back through a pipe. expect_rescued then compares
 * that text and the files on disk with what a failed save must leave.
 */
#include "support/resident_fixture.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace kvxtest {

void drop_root() {
    // The group goes first, because after setuid the process no longer has the right to change it.
    // A failure exits with 99 rather than letting the test go on as root.
    if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(99);
}

std::set<std::string> names_in(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

std::set<std::string> temp_names(const std::string& directory) {
    std::set<std::string> names;
    for (const std::string& name : names_in(directory))
        if (name.rfind(".KVX.COM", 0) == 0) names.insert(name);
    return names;
}

std::vector<std::string> rescue_files(const std::string& directory) {
    std::vector<std::string> paths;
    // The prefix has 15 characters and the random suffix 6, which makes 21.
    for (const std::string& name : names_in(directory))
        if (name.rfind("KVX.COM.kvxcfg-", 0) == 0 && name.size() == 21) paths.push_back(directory + "/" + name);
    return paths;
}

ino_t inode_of(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::array<Bytes, core::slot_count> grown_strings() {
    auto strings = kvxsample::default_strings();
    strings[0] = Bytes(50, 'q');
    return strings;
}

Bytes long_image() {
    SampleContents sample;
    sample.trailing.resize(100'000 - kvxsample::sample_image().size());
    // Adding i / 251 keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256
    // is 7936 + 1, which is 1 modulo 256. Misplaced blocks therefore show up in a comparison.
    for (std::size_t i = 0; i < sample.trailing.size(); ++i) sample.trailing[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
    return kvxsample::sample_image(sample);
}

int ResidentFileTest::status_in_child(const std::function<void()>& prepare, const std::function<void()>& call) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return -1;
    errors.clear();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        prepare();
        const int status = run_status(call);
        // The child fills its own copy of errors, which the parent can't see, so the text has to
        // travel through the pipe. Status 97 means that this write failed.
        if (::write(pipe_fds[1], errors.data(), errors.size()) < 0) ::_exit(97);
        ::_exit(status);
    }
    ::close(pipe_fds[1]);
    errors.clear();
    char buffer[4096];
    // Read before waiting, since a child with more text than the pipe holds can't exit until
    // someone reads it. The loop ends when the child's write end closes.
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) errors.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

void ResidentFileTest::expect_rescued(const std::string& path, const Bytes& image, const Bytes& rescued,
                    const std::string& reason) {
    EXPECT_EQ(kvxsample::read_file(path), image);
    const std::string beside = std::filesystem::path(path).parent_path().string();
    std::vector<std::string> found = rescue_files(beside);
    const std::vector<std::string> in_tmpdir = rescue_files(tmpdir);
    found.insert(found.end(), in_tmpdir.begin(), in_tmpdir.end());
    EXPECT_EQ(temp_names(beside), std::set<std::string>{}) << "a temporary file left behind";
    // ASSERT leaves this function when the count is wrong, as the checks below need found[0].
    ASSERT_EQ(found.size(), 1u) << errors;
    EXPECT_EQ(kvxsample::read_file(found[0]), rescued);
    struct stat st{};
    ASSERT_EQ(::stat(found[0].c_str(), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits too, so none of them may be set either.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(errors, reason + "kvxcfg: your changes are kept in " + found[0] +
                          "; copy it over KVX.COM to apply them\n" + abnormal_end);
    ::unlink(found[0].c_str());
}

}  // namespace kvxtest
