// KVX.COM given new contents without losing the file or what it is: every
// step that can fail made to fail, a kill at every step, rename or in place.

#include "core/file_replace.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/fatal.hpp"
#include "core/settings.hpp"
#include "sample_file.hpp"
#include "support/headless.hpp"
#include "support/resident_fixture.hpp"
#include "support/save_seam.hpp"

namespace {

using namespace kvxtest;

// Every step of the save that can fail, made to fail, on either way of
// writing (a second link makes it write in place): the file stays as it
// was, the reason names the step, and the new contents are in the rescue file.
TEST_F(ResidentFileTest, FailureAtAnyStepLeavesTheFileAsItWas) {
    using core::SaveStep;
    const struct {
        SaveStep step;
        bool in_place;
        const char* what;
    } cases[] = {
        {SaveStep::open, false, "cannot open"},
        {SaveStep::read, false, "cannot read"},
        {SaveStep::create_temp, false, "cannot create a new file beside"},
        {SaveStep::write_temp, false, "cannot write"},
        {SaveStep::sync, false, "cannot write"},
        {SaveStep::permissions, false, "cannot give the new file the mode of"},
        {SaveStep::link, false, "cannot name the new file beside"},
        {SaveStep::close, false, "cannot write"},
        {SaveStep::rename, false, "cannot replace"},
        {SaveStep::read, true, "cannot read"},
        {SaveStep::allocate, true, "cannot make room for"},
        {SaveStep::write_in_place, true, "cannot write"},
        {SaveStep::sync, true, "cannot write"},  // after the write: the old bytes go back
    };
    const std::string path = dir + "/KVX.COM";
    const std::string twin = dir + "/OTHER.COM";
    // A file longer than the part the load reads: the rescue file holds all of it.
    for (const Bytes& old_image : {kvxsample::sample_image(), long_image()})
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.in_place ? ", in place" : ", by rename") + ", " +
                     std::to_string(old_image.size()) + " bytes");
        ::unlink(twin.c_str());
        write("KVX.COM", old_image);
        if (c.in_place) {
            ASSERT_EQ(::link(path.c_str(), twin.c_str()), 0);
        }
        errors.clear();
        ASSERT_EQ(load(path), 0);
        set_strings(grown_strings());
        EXPECT_EQ(save(path, core::modified_by_update, {.refused = c.step}), app::exit_abnormal);
        expect_rescued(path, old_image, saved_image(old_image),
                       "kvxcfg: " + std::string(c.what) + " " + path + ": Input/output error\n");
        if (c.in_place) {
            EXPECT_EQ(kvxsample::read_file(twin), old_image);
        }
    }
}

// A file mounted on its own (as containers hand out files) refuses the
// rename with EBUSY, one whose name leads to another file system with
// EXDEV: the save then writes it in place.
TEST_F(ResidentFileTest, RenameRefusedForTheFileAloneFallsBackToWritingInPlace) {
    for (const int error : {EBUSY, EXDEV}) {
        SCOPED_TRACE(std::strerror(error));
        const Bytes old_image = long_image();
        const std::string path = write("KVX.COM", old_image);
        const ino_t inode = inode_of(path);
        errors.clear();
        ASSERT_EQ(load(path), 0);
        set_strings(grown_strings());
        EXPECT_EQ(save(path, core::modified_by_update, {.refused = core::SaveStep::rename, .error = error}), 0) << errors;
        EXPECT_EQ(kvxsample::read_file(path), saved_image(old_image));
        EXPECT_EQ(inode_of(path), inode);
        EXPECT_EQ(temp_names(dir), std::set<std::string>{});
        EXPECT_EQ(errors, "");
    }
}

// A user who may write KVX.COM but not create files beside it (root is made
// an ordinary user for this, since permissions do not bind root; the file is
// that user's, so only the directory stops a rename).
TEST_F(ResidentFileTest, FileInADirectoryThatCannotBeWrittenIsWrittenInPlace) {
    const std::string locked = make_dir("locked");
    const std::string path = locked + "/KVX.COM";
    const Bytes old_image = kvxsample::sample_image();
    for (const std::optional<core::SaveStep> fail : {std::optional<core::SaveStep>(), std::optional(core::SaveStep::sync)}) {
        SCOPED_TRACE(fail ? "failing" : "succeeding");
        ::chmod(locked.c_str(), 0755);
        kvxsample::write_file(path, old_image);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
        }
        ::chmod(locked.c_str(), 0555);
        const ino_t inode = inode_of(path);
        ASSERT_EQ(load(path), 0);
        set_strings(grown_strings());
        const int status = status_in_child(drop_root, [&] { save_in_this_process(path, {.refused = fail}); });
        EXPECT_EQ(inode_of(path), inode);
        if (!fail) {
            EXPECT_EQ(status, 0) << errors;
            EXPECT_EQ(kvxsample::read_file(path), saved_image(old_image));
            EXPECT_EQ(names_in(locked), std::set<std::string>{"KVX.COM"});
        } else {
            EXPECT_EQ(status, app::exit_abnormal);
            expect_rescued(path, old_image, saved_image(old_image),
                           "kvxcfg: cannot write " + path + ": Input/output error\n");
        }
    }
}

// A second link, or extended attributes (ACLs are some), would be lost by a
// rename: the file is written in place and keeps them.
TEST_F(ResidentFileTest, FileWithLinksOrAttributesKeepsThemThroughTheSave) {
    const Bytes old_image = kvxsample::sample_image();
    for (const bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "a second link" : "an extended attribute");
        const std::string path = write("KVX.COM", old_image), twin = dir + "/OTHER.COM";
        ::unlink(twin.c_str());
        if (linked) {
            ASSERT_EQ(::link(path.c_str(), twin.c_str()), 0);
        } else if (::setxattr(path.c_str(), "user.kvxcfg", "kept", 4, 0) != 0) {
            continue;  // a file system without user attributes: the link case stands for both
        }
        const ino_t inode = inode_of(path);
        ASSERT_EQ(load(path), 0);
        set_strings(grown_strings());
        ASSERT_EQ(save(path), 0) << errors;
        EXPECT_EQ(inode_of(path), inode);
        EXPECT_EQ(kvxsample::read_file(path), saved_image(old_image));
        if (linked) {
            EXPECT_EQ(kvxsample::read_file(twin), saved_image(old_image));
        } else {
            char value[8] = {};
            EXPECT_EQ(::getxattr(path.c_str(), "user.kvxcfg", value, sizeof value), 4);
            EXPECT_EQ(std::string(value), "kept");
        }
        EXPECT_TRUE(temp_names(dir).empty());
    }
}

// Only a privileged user may give a file away, so a rename by an ordinary
// user who may write another's KVX.COM would change its owner: written in
// place, it keeps it, in a sticky directory too (where a rename is refused).
TEST_F(ResidentFileTest, FileOfAnotherOwnerKeepsItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a second user: run as root";
    const std::string shared = make_dir("shared");
    const std::string path = shared + "/KVX.COM";
    const Bytes old_image = kvxsample::sample_image();
    for (const mode_t mode : {mode_t{0777}, mode_t{01777}}) {
        SCOPED_TRACE(mode);
        ::chmod(shared.c_str(), mode);
        ::unlink(path.c_str());
        kvxsample::write_file(path, old_image);
        ::chmod(path.c_str(), 0666);  // owned by root, writable by anyone
        const ino_t inode = inode_of(path);
        ASSERT_EQ(load(path), 0);
        set_strings(grown_strings());
        EXPECT_EQ(status_in_child(drop_root, [&] { save_in_this_process(path); }), 0) << errors;
        struct stat st{};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_ino, inode);
        EXPECT_EQ(kvxsample::read_file(path), saved_image(old_image));
        EXPECT_EQ(names_in(shared), std::set<std::string>{"KVX.COM"});
    }
}

TEST_F(ResidentFileTest, StaleTemporaryFilesOfOurOwnAreRemovedAtTheStart) {
    const std::string path = write("KVX.COM", kvxsample::sample_image());
    const timespec hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    const timespec in_an_hour[2] = {{::time(nullptr) + 3600, 0}, {::time(nullptr) + 3600, 0}};
    const struct {
        const char* name;
        const timespec* times;
        bool removed;
    } cases[] = {
        {".KVX.COM.kvxcfg-abc123", hour_ago, true},
        {".KVX.COM.kvxcfg-Zz9Aa0", hour_ago, true},
        {".KVX.COM.kvxcfg-new123", in_an_hour, false},  // not older than the run
        {"KVX.COM.kvxcfg-abc123", hour_ago, false},     // a rescue file
        {".KVX.COM.kvxcfg-abc12", hour_ago, false},
        {".KVX.COM.kvxcfg-abc1234", hour_ago, false},
        {".KVX.COM.kvxcfg-ab_123", hour_ago, false},
        {".OTHER.COM.kvxcfg-abc123", hour_ago, false},
    };
    std::set<std::string> expected{"KVX.COM"};
    for (const auto& c : cases) {
        const std::string name = write(c.name, {1, 2, 3});
        ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), c.times, 0), 0);
        if (!c.removed) expected.insert(c.name);
    }
    if (::geteuid() == 0) {  // another user's file of the pattern stays
        const std::string name = write(".KVX.COM.kvxcfg-nob123", {1});
        ASSERT_EQ(::chown(name.c_str(), nobody, nobody), 0);
        ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), hour_ago, 0), 0);
        expected.insert(".KVX.COM.kvxcfg-nob123");
    }
    core::Fd lock;
    ASSERT_FALSE(core::claim_resident_file(path, lock));
    EXPECT_EQ(names_in(dir), expected);
}

// A save killed at the start of any step leaves KVX.COM old or new, whole,
// and the next start leaves nothing else beside it.
TEST_F(ResidentFileTest, SaveKilledAtAnyStepLeavesNothingBehindForGood) {
    using core::SaveStep;
    const Bytes old_image = kvxsample::sample_image();
    const std::string path = dir + "/KVX.COM", twin = dir + "/OTHER.COM";
    const struct {
        SaveStep step;
        bool in_place;
    } cases[] = {
        {SaveStep::open, false},     {SaveStep::read, false},        {SaveStep::create_temp, false},
        {SaveStep::write_temp, false}, {SaveStep::sync, false},      {SaveStep::permissions, false},
        {SaveStep::link, false},     {SaveStep::close, false},       {SaveStep::rename, false},
        {SaveStep::allocate, true},  {SaveStep::write_in_place, true}, {SaveStep::sync, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        ::unlink(twin.c_str());
        write("KVX.COM", old_image);
        if (c.in_place) {
            ASSERT_EQ(::link(path.c_str(), twin.c_str()), 0);
        }
        ASSERT_EQ(load(path), 0);
        set_strings(grown_strings());
        EXPECT_EQ(status_in_child([] {}, [&] { save_in_this_process(path, {.killed = c.step}); }), -1);
        const Bytes after = kvxsample::read_file(path);
        EXPECT_TRUE(after == old_image || after == saved_image(old_image));
        // The start removes only leftovers older than itself: date them back
        // a minute rather than wait for the clock.
        for (const std::string& name : temp_names(dir)) {
            const timespec minute_ago[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (dir + "/" + name).c_str(), minute_ago, AT_SYMLINK_NOFOLLOW), 0);
        }
        core::Fd lock;
        ASSERT_FALSE(core::claim_resident_file(path, lock));
        const std::set<std::string> expected =
            c.in_place ? std::set<std::string>{"KVX.COM", "OTHER.COM"} : std::set<std::string>{"KVX.COM"};
        EXPECT_EQ(names_in(dir), expected);
    }
}

// A file size limit stops the writing of the new file part-way: in the copy
// of the old bytes, or where the area extends the file. The limit's signal
// keeps its default action (ending the process), as a user's limit has it.
// The rescue file is larger than the limit too, so it cannot be kept either.
TEST_F(ResidentFileTest, WriteThatFailsPartWayLeavesTheFileAsItWas) {
    SampleContents sample;
    sample.trailing = Bytes(3000, 0x77);
    const Bytes long_image = kvxsample::sample_image(sample);
    const Bytes short_image = kvxsample::sample_image();
    const struct {
        const char* what;
        const Bytes& image;
        rlim_t limit;
    } cases[] = {
        {"in the copy", long_image, 1000},
        {"in the area", short_image, short_image.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write("KVX.COM", c.image);
        ASSERT_EQ(load(path), 0);
        auto strings = kvxsample::default_strings();
        strings[6] = Bytes(60, 'w');
        set_strings(strings);
        const auto limit_size = [&] {
            ::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{c.limit, c.limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(98);
        };
        EXPECT_EQ(status_in_child(limit_size, [&] { save_in_this_process(path); }), app::exit_abnormal);
        EXPECT_EQ(kvxsample::read_file(path), c.image);
        EXPECT_EQ(names_in(dir), std::set<std::string>{"KVX.COM"});
        EXPECT_EQ(names_in(tmpdir), std::set<std::string>{});
        EXPECT_EQ(errors, "kvxcfg: cannot write " + path + ": File too large\n" +
                              "kvxcfg: cannot write a rescue file in " + dir + ": File too large\n" +
                              "kvxcfg: cannot write a rescue file in " + tmpdir + ": File too large\n" +
                              "kvxcfg: your changes could not be kept\n" + abnormal_end);
    }
}

}  // namespace
