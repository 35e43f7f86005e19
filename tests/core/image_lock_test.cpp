// The lock on a disk image: another program's refuses the write, the run's
// keeps others out.

#include "core/image_lock.hpp"
#include "core/image_replace.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "sample_file.hpp"
#include "support/disk_images.hpp"
#include "support/e2e_fixture.hpp"
#include "support/image_fixture.hpp"

namespace {

using namespace kvxtest::image_names;

// A record lock as an emulator takes one, or a flock(2) lock of its own
// open file (as another program's would be).
TEST_F(DiskImage, ALockOfAnotherProgramOrNoWriteBitRefusesTheWrite) {
    const std::string image = floppy("f.img", {{"/KVX.COM", sample()}});
    ImageName name;
    ASSERT_EQ(locate(image, name), std::nullopt);
    core::Fd flocked(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(flocked.get(), LOCK_EX), 0);
    for (core::Fd* holder : {&flocked, static_cast<core::Fd*>(nullptr)}) {
        core::Fd emulator;
        if (holder == nullptr) emulator = kvxtest::lock_as_an_emulator(image);
        SCOPED_TRACE(holder ? "flock" : "OFD lock");
        const std::optional<ImageError> error = core::write_to_image(name, sample(1));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->fault, ImageFault::in_use);
        EXPECT_EQ(error->line, "kvxcfg: " + image +
                                   " is in use: another program holds a lock on it, as a PC emulator does on its disk images");
        EXPECT_EQ(kvxtest::get_file(image, "/KVX.COM"), sample());
        flocked = core::Fd();  // that program has ended
    }

    ::chmod(image.c_str(), 0444);  // read-only for everyone, root too
    EXPECT_TRUE(is(core::write_to_image(name, sample(1)),
                   {ImageFault::unreadable, "kvxcfg: " + image + " is read-only (no write permission)"}));
    ::chmod(image.c_str(), 0644);
    ASSERT_EQ(core::write_to_image(name, sample(1)), std::nullopt);
    EXPECT_EQ(kvxtest::get_file(image, "/KVX.COM"), sample(1));
}

TEST_F(DiskImage, TheLockForTheRunKeepsOthersOut) {
    const std::string image = floppy("f.img", {{"/KVX.COM", sample()}});
    ImageName name;
    ASSERT_EQ(locate(image, name), std::nullopt);
    const core::Fd other(::open(image.c_str(), O_RDWR | O_CLOEXEC));
    struct flock whole{};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    {
        std::optional<core::ImageLock> lock;
        ASSERT_EQ(core::lock_image(image, lock), std::nullopt);
        ASSERT_TRUE(lock.has_value());
        EXPECT_NE(::fcntl(other.get(), F_OFD_SETLK, &whole), 0);  // an emulator started now cannot take it
        EXPECT_NE(::flock(other.get(), LOCK_SH | LOCK_NB), 0);    // nor a program that locks with flock
        // The saves of the run go through its lock.
        ASSERT_EQ(core::write_to_image(name, sample(1)), std::nullopt);
        std::optional<core::ImageLock> again;
        ASSERT_EQ(core::lock_image(image, again), std::nullopt);
        EXPECT_FALSE(again.has_value());
    }
    EXPECT_EQ(::fcntl(other.get(), F_OFD_SETLK, &whole), 0);  // released with the run
    EXPECT_EQ(::flock(other.get(), LOCK_SH | LOCK_NB), 0);
    EXPECT_EQ(kvxtest::get_file(image, "/KVX.COM"), sample(1));
}

}  // namespace
