// Where the changes of a failed save go when KVX.COM cannot take them.

#include "core/rescue_file.hpp"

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

// Neither the directory of KVX.COM nor TMPDIR takes the rescue file: the run
// says so, after the reason of the failed save.
TEST_F(ResidentFileTest, RescueFileThatCannotBeWrittenIsReported) {
    const std::string locked = make_dir("locked");
    const std::string path = locked + "/KVX.COM";
    const Bytes old_image = kvxsample::sample_image();
    // The file has to be there before its directory loses the write bit, because an ordinary user
    // could not create it afterwards.
    kvxsample::write_file(path, old_image);
    ::chmod(path.c_str(), 0444);
    ::chmod(locked.c_str(), 0555);
    ASSERT_EQ(load(path), 0);
    set_strings(grown_strings());
    // This directory is not created, so the second attempt fails for another reason than the first
    // and the two messages can be told apart.
    const std::string nowhere = dir + "/nowhere";
    const auto as_user_without_tmpdir = [&] {
        // Permission bits do not hold root back; without this the rescue file could be created in
        // the locked directory.
        drop_root();
        ::setenv("TMPDIR", nowhere.c_str(), 1);
    };
    EXPECT_EQ(status_in_child(as_user_without_tmpdir, [&] { save_in_this_process(path); }), app::exit_abnormal);
    EXPECT_EQ(kvxsample::read_file(path), old_image);
    // Neither a temporary file nor a partly written rescue file may be left beside KVX.COM.
    EXPECT_EQ(names_in(locked), std::set<std::string>{"KVX.COM"});
    // The order matters: the reason of the save first, then each place tried in turn, then the
    // loss of the changes.
    EXPECT_EQ(errors, "kvxcfg: " + path + " is read-only (no write permission)\n" +
                          "kvxcfg: cannot write a rescue file in " + locked + ": Permission denied\n" +
                          "kvxcfg: cannot write a rescue file in " + nowhere + ": No such file or directory\n" +
                          "kvxcfg: your changes could not be kept\n" + abnormal_end);
}

}  // namespace
