// KVX.COM: finding it, loading and checking it, and saving it.

#include "core/resident_file.hpp"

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

// Takes KVX.COM through the steps of a run: finding it, loading it into header and area, changing
// its strings and saving it, with the bytes on disk, the messages and the exit status checked on
// the way. The fixture's header, area, output and errors carry state from step to step, so a load
// comes before set_strings and save, and loops clear the texts between cases. Successful saves are
// compared with an expected image. Failed ones must leave the file's contents alone, and where the
// changes can be rescued, expect_rescued checks that too.
TEST_F(ResidentFileTest, CurrentDirectoryComesBeforePath) {
    const std::string here = make_dir("here"), on_path = make_dir("bin");
    kvxsample::write_sample(here + "/KVX.COM");
    kvxsample::write_sample(on_path + "/KVX.COM");
    std::filesystem::current_path(here);
    ::setenv("PATH", on_path.c_str(), 1);
    EXPECT_EQ(located(), here + "/KVX.COM");
}

TEST_F(ResidentFileTest, PathEntriesAreSearchedInOrder) {
    const std::string here = make_dir("here");
    make_dir("here/rel");
    // The first directory stays empty, so a search that stopped at the first existing directory
    // instead of the first KVX.COM would fail.
    const std::string first = make_dir("first"), second = make_dir("second"), third = make_dir("third");
    kvxsample::write_sample(second + "/KVX.COM");
    kvxsample::write_sample(third + "/KVX.COM");
    kvxsample::write_sample(here + "/rel/kvx.com");
    std::filesystem::current_path(here);
    const struct {
        std::string path_variable;
        std::string found;
    } cases[] = {
        {first + ":" + second + ":" + third, second + "/KVX.COM"},
        {":" + first + "::" + third, third + "/KVX.COM"},  // empty entries: the current directory
        {first + ":rel:" + second, here + "/rel/kvx.com"},  // relative to the current directory
        {"./rel", here + "/rel/kvx.com"},
    };
    // The current directory holds only rel/kvx.com and no KVX.COM of its own, so an empty entry
    // finds nothing and the search goes on to the next. A relative entry comes back as an absolute
    // path.
    for (const auto& c : cases) {
        ::setenv("PATH", c.path_variable.c_str(), 1);
        EXPECT_EQ(located(), c.found) << "PATH=" << c.path_variable;
    }
}

// Directory b holds two files whose names differ only in case, so this needs a file system that
// tells them apart. With PATH empty, both results come from the current directory.
TEST_F(ResidentFileTest, NameIsFoundInAnyCaseExactNameFirst) {
    const std::string a = make_dir("a"), b = make_dir("b");
    kvxsample::write_sample(a + "/kvx.com");
    kvxsample::write_sample(b + "/Kvx.Com");
    kvxsample::write_sample(b + "/KVX.COM");
    ::setenv("PATH", "", 1);
    std::filesystem::current_path(a);
    EXPECT_EQ(located(), a + "/kvx.com");
    std::filesystem::current_path(b);
    EXPECT_EQ(located(), b + "/KVX.COM");
}

// Locating goes by the name alone: a file of mode 0 is still the one found. Why it cannot be used
// is left for the load to report.
TEST_F(ResidentFileTest, ReadOnlyAndUnreadableFilesCountWhenLocating) {
    const std::string a = make_dir("a");
    const std::string path = a + "/KVX.COM";
    kvxsample::write_sample(path);
    ::chmod(path.c_str(), 0);
    // The current directory has no KVX.COM of its own here, so the result has to come from PATH.
    std::filesystem::current_path(dir);
    ::setenv("PATH", a.c_str(), 1);
    EXPECT_EQ(located(), path);
}

TEST_F(ResidentFileTest, MissingFileEndsTheRunWithItsMessage) {
    const std::string empty = make_dir("empty");
    std::filesystem::current_path(empty);
    // An empty PATH, and one made of a missing absolute directory, a missing relative one and two
    // empty entries. None of them may lead to a different message.
    for (const char* path_variable : {"", "/nonexistent:relative::"}) {
        output.clear();
        errors.clear();
        ::setenv("PATH", path_variable, 1);
        // end_on_fault ends the run when it is handed a fault, and run_status turns that end into
        // a value the test can compare.
        EXPECT_EQ(run_status([] {
            core::ResidentPlace place;
            app::end_on_fault(core::locate_resident_file(place));
        }), app::exit_abnormal);
        EXPECT_EQ(output, "Cannot find KVX.COM.  Access to this file is required.\n");
        EXPECT_EQ(errors, abnormal_end);
    }
}

TEST_F(ResidentFileTest, LoadsHeaderAndStrings) {
    SampleContents sample;
    sample.strings[2] = {0x0C};
    sample.strings[12] = {0x1B, 0x45};
    // These bytes lie directly behind the string area. They must not turn up in the loaded area,
    // whose unused rest is expected to be zero.
    sample.trailing = Bytes(100, 0x90);
    const std::string path = write("KVX.COM", kvxsample::sample_image(sample));
    ASSERT_EQ(load(path), 0);
    EXPECT_EQ(output, "");
    // The strings are packed without gaps in slot order, so the lengths alone say where each
    // begins: slot 2 at 2 + 2 = 4, and slot 12 at 4 + 1 = 5, since the slots between are empty.
    EXPECT_EQ(header.slot_lengths, (core::SlotLengths{2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}));
    const core::StringArea expected_area{0x0D, 0x0A, 0x0D, 0x0A, 0x0C, 0x1B, 0x45};  // the rest zero
    EXPECT_EQ(area, expected_area);
}

TEST_F(ResidentFileTest, ShortFileIsReadAsFarAsItGoes) {
    SampleContents sample;
    sample.filler_size = 0;  // the area right behind the header: strings_start 288
    sample.strings[3] = {1, 2, 3, 4, 5, 6};
    Bytes image = kvxsample::sample_image(sample);
    // The area should hold 4 + 6 = 10 bytes, but the file now ends after 6 of them. The header
    // still claims 10; the missing four are read as zeros and are no fault.
    image.resize(image.size() - 4);
    ASSERT_EQ(load(write("KVX.COM", image)), 0);
    // Addresses in the header count from 256, where a COM program is loaded, so a file offset is
    // the address less 256. The 32-byte header thus ends at 256 + 32 = 288.
    EXPECT_EQ(header.strings_start, 288);
    const core::StringArea expected_area{0x0D, 0x0A, 0x0D, 0x0A, 1, 2};
    EXPECT_EQ(area, expected_area);
}

// Each refused file, through the file and through the image core alike.
TEST_F(ResidentFileTest, RefusesIncompatibleAndDamagedFiles) {
    // The untouched sample has strings_start 768 and an area of 4 bytes. The cases step just over
    // a limit where there is one: 287 is the last byte of the header, 767 lies one below the
    // start, and 1041 is one more than 13 slots of 80 bytes. The case with two errors shows that
    // the version is judged before damage.
    const auto spec_with = [](const std::function<void(SampleContents&)>& change) {
        SampleContents sample;
        change(sample);
        return kvxsample::sample_image(sample);
    };
    // Ten bytes still include the version at offsets 7 and 8, so that file is reported as damaged.
    // An empty file has no version to read and counts as incompatible.
    const auto first_bytes = [](std::size_t count) {
        Bytes image = kvxsample::sample_image();
        image.resize(count);
        return image;
    };
    const std::string damaged = "KVX.COM is damaged: ";
    const std::string incompatible = "Incompatible versions of KVXCFG and KVX.";
    // The row the run ends with, and the reason given on standard error after
    // the file's name (for damage: the row's own words).
    const struct {
        const char* what;
        Bytes image;
        core::LoadFault fault;
        std::string message;
        std::string reason;
    } cases[] = {
        {"major 1", spec_with([](SampleContents& s) { s.version_major = 1; }), core::LoadFault::incompatible_version,
         incompatible, "version bytes 1.1, this program edits 2.1"},
        {"minor 0", spec_with([](SampleContents& s) { s.version_minor = 0; }), core::LoadFault::incompatible_version,
         incompatible, "version bytes 2.0, this program edits 2.1"},
        {"version before damage", spec_with([](SampleContents& s) { s.version_major = 3; s.strings_end = 0; }),
         core::LoadFault::incompatible_version, incompatible, "version bytes 3.1, this program edits 2.1"},
        {"empty file", {}, core::LoadFault::incompatible_version, incompatible, "0 bytes, too short for the header"},
        {"10-byte file", first_bytes(10), core::LoadFault::short_header,
         damaged + "the file is shorter than its 32-byte header.", "10 bytes, too short for the header"},
        {"start wraps below 256", spec_with([](SampleContents& s) { s.strings_start = 100; s.strings_end = 104; }),
         core::LoadFault::area_before_file, damaged + "its string area would begin before the start of the file.", ""},
        {"start inside header", spec_with([](SampleContents& s) { s.strings_start = 287; s.strings_end = 291; }),
         core::LoadFault::area_in_header, damaged + "its string area would begin inside its 32-byte header.", ""},
        {"end below start", spec_with([](SampleContents& s) { s.strings_end = 767; }), core::LoadFault::area_reversed,
         damaged + "its string area ends before it begins.", ""},
        {"area too long", spec_with([](SampleContents& s) { s.strings_end = 768 + 1041; }),
         core::LoadFault::area_too_long, damaged + "its string area of 1041 bytes is longer than 1040 bytes.", ""},
        {"slot over 79", spec_with([](SampleContents& s) { s.strings[5] = Bytes(80, 'x'); }),
         core::LoadFault::slot_too_long, damaged + "its ALT-3 string is 80 bytes long, more than 79.", ""},
        {"lengths do not add up",
         spec_with([](SampleContents& s) { s.slot_lengths = core::SlotLengths{2, 3}; }),
         core::LoadFault::lengths_mismatch, damaged + "its string lengths add up to 5 bytes, but its string area holds 4.",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        output.clear();
        errors.clear();
        const std::string path = write("KVX.COM", c.image);
        EXPECT_EQ(load(path), app::exit_abnormal);
        EXPECT_EQ(output, c.message + "\n");
        // For damage the reason is the message without its opening words and its final period,
        // hence the 1 taken off the length. A message ending in "holds 4." gives a reason ending
        // in "holds 4".
        const std::string reason =
            c.reason.empty() ? c.message.substr(damaged.size(), c.message.size() - damaged.size() - 1) : c.reason;
        EXPECT_EQ(errors, "kvxcfg: " + path + ": " + reason + "\n" + abnormal_end);

        core::ResidentHeader h;
        core::StringArea a{};
        // The same bytes go straight to the decoder, without a file, and must give the same kind
        // of fault that the load put into words.
        EXPECT_EQ(core::decode_resident(c.image, h, a).fault, c.fault);
    }
}

TEST_F(ResidentFileTest, RefusesWhatIsNotARegularFile) {
    // A FIFO must be refused, not waited on: should the load block, the alarm ends the test.
    const std::string fifo = dir + "/fifo/KVX.COM";
    make_dir("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Each named as given: a directory given with -f is not called KVX.COM.
    const struct {
        std::string path;
        const char* kind;
    } cases[] = {
        {make_dir("directory/KVX.COM"), "a directory"},
        {make_dir("dosfolder"), "a directory"},
        {fifo, "a FIFO"},
        {"/dev/null", "a character device"},
    };
    ::alarm(20);
    for (const auto& c : cases) {
        output.clear();
        errors.clear();
        // /dev/null can be opened and reads as empty, so it must be refused for its kind and not
        // as a file too short for its header.
        EXPECT_EQ(load(c.path), app::exit_abnormal) << c.path;
        EXPECT_EQ(output, "");
        EXPECT_EQ(errors, "kvxcfg: " + c.path + " is " + c.kind + ", not a regular file\n" + abnormal_end);
    }
    ::alarm(0);
}

TEST_F(ResidentFileTest, DirectoryNamedKvxComIsFoundThenRefused) {
    make_dir("KVX.COM");
    std::filesystem::current_path(dir);
    // The name is enough for the search, so it stops at the directory and does not go on to PATH.
    // The refusal comes from the load.
    const std::string path = located();
    EXPECT_EQ(load(path), app::exit_abnormal);
    EXPECT_EQ(errors, "kvxcfg: " + path + " is a directory, not a regular file\n" + abnormal_end);
}

TEST_F(ResidentFileTest, FileThatCannotBeOpenedEndsTheRunWithTheSystemsReason) {
    // The directory none does not exist, so the open fails with ENOENT and the message ends in the
    // system's text for it.
    EXPECT_EQ(load(dir + "/none/KVX.COM"), app::exit_abnormal);
    EXPECT_EQ(output, "");
    EXPECT_EQ(errors, "kvxcfg: cannot open " + dir + "/none/KVX.COM: No such file or directory\n" +
                          std::string(abnormal_end));
}

TEST_F(ResidentFileTest, SaveAfterShrinkingKeepsTheBytesBehindTheArea) {
    SampleContents sample;
    sample.strings[3] = Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    sample.trailing = Bytes{0xAA, 0xBB, 0xCC};
    const Bytes old_image = kvxsample::sample_image(sample);
    const std::string path = write("KVX.COM", old_image);
    ASSERT_EQ(load(path), 0);

    auto strings = kvxsample::default_strings();
    strings[1] = {0x0A};
    strings[3] = {7, 7};
    set_strings(strings);
    ASSERT_EQ(save(path), 0);

    const Bytes saved = kvxsample::read_file(path);
    EXPECT_EQ(saved.size(), old_image.size());
    EXPECT_EQ(saved, saved_image(old_image));
    const std::size_t area_at = kvxsample::area_offset(sample);
    // The new area is 5 bytes where the old one had 14. Only those 5 are overwritten, so the old
    // bytes from the sixth on (2 to 10) stay where they were, followed by the trailing bytes.
    // Nothing moves up and the file keeps its length.
    EXPECT_EQ(Bytes(saved.begin() + static_cast<std::ptrdiff_t>(area_at), saved.end()),
              (Bytes{0x0D, 0x0A, 0x0A, 7, 7, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xAA, 0xBB, 0xCC}));
    // strings_end is stored low byte first at offsets 5 and 6. It is what marks the old bytes
    // behind the new area as no longer part of it.
    EXPECT_EQ(saved[5] | saved[6] << 8, 768 + 5);  // strings_end
    // Whatever the save wrote beside the file on the way must be gone afterwards.
    EXPECT_EQ(names_in(dir), std::set<std::string>{"KVX.COM"});
}

TEST_F(ResidentFileTest, SaveAfterGrowingPastTheEndExtendsTheFile) {
    const Bytes old_image = kvxsample::sample_image();
    const std::string path = write("KVX.COM", old_image);
    ASSERT_EQ(load(path), 0);
    auto strings = kvxsample::default_strings();
    strings[12] = Bytes(79, 'z');
    strings[4] = Bytes(40, 'y');
    set_strings(strings);
    ASSERT_EQ(save(path), 0);

    const Bytes saved = kvxsample::read_file(path);
    // The strings now take 2 + 2 + 40 + 79 = 123 bytes, so strings_end is 768 + 123 = 891 and the
    // file must end exactly there, at 891 - 256 = 635 bytes.
    EXPECT_EQ(saved.size(), header.strings_end - 256u);
    EXPECT_EQ(saved, saved_image(old_image));
    // entry_bytes, strings_start and the version bytes as they were read.
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 5), Bytes(old_image.begin(), old_image.begin() + 5));
    // Offsets 5 and 6 are left out of the comparison because they hold strings_end, which this
    // save changes. The version is stored minor byte first, so 2.1 reads as 1, 2.
    EXPECT_EQ(Bytes(saved.begin() + 7, saved.begin() + 9), (Bytes{1, 2}));
}

TEST_F(ResidentFileTest, SaveOfAnEmptyAreaLeavesTheRestOfTheFile) {
    SampleContents sample;
    sample.trailing = Bytes{0x55, 0x66};
    const Bytes old_image = kvxsample::sample_image(sample);
    const std::string path = write("KVX.COM", old_image);
    ASSERT_EQ(load(path), 0);
    // With every slot empty, strings_end falls back to strings_start and there are no area bytes
    // to write. The old strings remain in the file, which is why everything behind the header must
    // compare equal.
    set_strings({});
    ASSERT_EQ(save(path), 0);
    const Bytes saved = kvxsample::read_file(path);
    EXPECT_EQ(saved.size(), old_image.size());
    EXPECT_TRUE(std::equal(saved.begin() + 32, saved.end(), old_image.begin() + 32));
    EXPECT_EQ(saved[5] | saved[6] << 8, 768);
}

TEST_F(ResidentFileTest, ModifiedByteIsTheWriteFlagOfTheSave) {
    const std::string path = write("KVX.COM", kvxsample::sample_image());
    for (const std::uint16_t flag : {std::uint16_t{0x0100}, std::uint16_t{0x0001}, std::uint16_t{0x0000}}) {
        ASSERT_EQ(load(path), 0);
        // The cast keeps the low byte, so 0x0100 is saved as 0, just like 0x0000. The save puts
        // the flag into the header in memory as well as at offset 9 of the file.
        ASSERT_EQ(save(path, static_cast<std::uint8_t>(flag)), 0);
        EXPECT_EQ(header.modified, flag & 0xFF);
        EXPECT_EQ(kvxsample::read_file(path)[9], flag & 0xFF) << "modified " << flag;
    }
}

TEST_F(ResidentFileTest, SaveKeepsModeAndReplacesTheTargetOfALink) {
    const std::string real = make_dir("real");
    const std::string target = real + "/KVX.COM", link = dir + "/KVX.COM";
    const Bytes old_image = kvxsample::sample_image();
    kvxsample::write_file(target, old_image);
    ::chmod(target.c_str(), 0640);
    // A relative link target is resolved from the directory of the link, so this leads to
    // real/KVX.COM whatever the current directory is.
    ASSERT_EQ(::symlink("real/KVX.COM", link.c_str()), 0);
    ASSERT_EQ(load(link), 0);
    set_strings({});
    ASSERT_EQ(save(link), 0);

    struct stat st{};
    // lstat looks at the link itself. A save that renamed its new file over the path as given
    // would have put a regular file in place of the link and left the target with its old bytes.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // A newly created file would get its mode from the creating call and the umask, so 0640
    // survives only if the save carries it over.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(kvxsample::read_file(target), saved_image(old_image));
    EXPECT_EQ(names_in(real), std::set<std::string>{"KVX.COM"});
}

// A file without any write permission bit is read-only for every user, root
// included; for an ordinary user the open itself is refused.
TEST_F(ResidentFileTest, ReadOnlyFileIsLeftAsItWasAndTheChangesAreRescued) {
    const Bytes old_image = kvxsample::sample_image();
    const std::string path = write("KVX.COM", old_image);
    ::chmod(path.c_str(), 0444);
    for (const bool as_nobody : {false, true}) {
        // Only root can give up its rights to run the second case.
        if (as_nobody && ::geteuid() != 0) continue;  // an ordinary user already ran the first case
        SCOPED_TRACE(as_nobody ? "as an ordinary user" : "as this user");
        errors.clear();
        ASSERT_EQ(load(path), 0);
        set_strings(grown_strings());
        // The load above ran in this process; only the save runs with reduced rights, using the
        // header and area already loaded.
        const int status = as_nobody ? status_in_child(drop_root, [&] { save_in_this_process(path); }) : save(path);
        EXPECT_EQ(status, app::exit_abnormal);
        EXPECT_EQ(output, "");
        // The file must still hold the old image, while the rescue file holds what the save would
        // have written.
        expect_rescued(path, old_image, saved_image(old_image),
                       "kvxcfg: " + path + " is read-only (no write permission)\n");
    }
}

// Memory that runs out in the middle of a save, by rename or in place: a
// failed save like any other, the file as it was and the changes rescued.
TEST_F(ResidentFileTest, RunningOutOfMemoryIsAFailedSave) {
    const std::string path = dir + "/KVX.COM", twin = dir + "/OTHER.COM";
    for (const core::SaveStep step : {core::SaveStep::write_temp, core::SaveStep::write_in_place}) {
        const bool in_place = step == core::SaveStep::write_in_place;
        SCOPED_TRACE(in_place ? "in place" : "by rename");
        ::unlink(twin.c_str());
        const Bytes old_image = long_image();
        write("KVX.COM", old_image);
        if (in_place) {
            // A second hard link is what sends the save down the in-place way: a rename would give
            // only this name the new file and leave the twin with the old one. The first pass has
            // no twin, so it saves by rename.
            ASSERT_EQ(::link(path.c_str(), twin.c_str()), 0);
        }
        errors.clear();
        ASSERT_EQ(load(path), 0);
        set_strings(grown_strings());
        // The seam makes memory run out at the chosen step, so each way of saving is interrupted
        // where it is writing.
        EXPECT_EQ(save(path, core::modified_by_update, {.out_of_memory = step}), app::exit_abnormal);
        expect_rescued(path, old_image, saved_image(old_image),
                       "kvxcfg: cannot write " + path + ": Cannot allocate memory\n");
    }
}

TEST_F(ResidentFileTest, HeaderTheLoadWouldRefuseIsNeverWritten) {
    const Bytes old_image = kvxsample::sample_image();
    const std::string path = write("KVX.COM", old_image);
    ASSERT_EQ(load(path), 0);
    // 2000 bytes is beyond the 1040 an area may have. The save has to check the header itself,
    // since a file written with it could not be loaded again.
    header.strings_end = static_cast<std::uint16_t>(header.strings_start + 2000);
    EXPECT_EQ(save(path), app::exit_abnormal);
    EXPECT_EQ(kvxsample::read_file(path), old_image);
}

// A KVX.COM whose area stands near the top of the 64 KB loads, but strings
// that reach address 65536 cannot be saved: the run ends with its own reason
// and nothing more, and the file stays as it was.
TEST_F(ResidentFileTest, StringsThatReachTheTopOfTheProgramAreRefusedWithTheirReason) {
    kvxsample::SampleContents sample;
    sample.filler_size = 0xFFFA - 256 - 32;  // strings_start 0xFFFA, area of 4 bytes
    const Bytes old_image = kvxsample::sample_image(sample);
    const std::string path = write("KVX.COM", old_image);
    // The area already ends at 65530 + 4 = 65534. Two more bytes give 65536, which the 16 bits of
    // strings_end in the file cannot hold: it would wrap to 0, below strings_start.
    for (const std::size_t endp : {2u, 3u}) {  // strings_end 65536, then 65537
        SCOPED_TRACE(endp);
        output.clear();
        errors.clear();
        // Loading anew undoes the splice of the pass before, so that each length is added to the
        // original 4 bytes.
        ASSERT_EQ(load(path), 0);
        core::splice_slot(core::StringSlot::endp, header, area, core::counted_string(Bytes(endp, 1)));
        EXPECT_EQ(save(path), app::exit_abnormal);
        EXPECT_EQ(output, "KVX.COM has no room for these printer strings: they would run past the end of its 64 KB.\n");
        EXPECT_EQ(errors, abnormal_end);
        EXPECT_EQ(kvxsample::read_file(path), old_image);
        // No rescue file may appear beside KVX.COM either; this refusal has only its own message.
        EXPECT_EQ(names_in(dir), std::set<std::string>{"KVX.COM"});
    }
}

// Another program (or another kvxcfg) saved KVX.COM after the load: its
// contents stay, and this run's changes go to the rescue file.
TEST_F(ResidentFileTest, FileChangedSinceTheLoadIsNotOverwritten) {
    const Bytes old_image = kvxsample::sample_image();
    Bytes other = old_image;
    // Offset 40 lies behind the 32-byte header, and the size stays the same. With the time put
    // back as well, neither size nor modification time gives the change away.
    other[40] ^= 0xFF;
    Bytes longer = old_image;
    longer.push_back(0x42);
    const struct {
        const char* what;
        const Bytes& bytes;  // what the other program leaves
        bool old_time;       // with the old modification time put back
    } cases[] = {
        {"a byte changed, the time put back", other, true},
        {"a byte appended", longer, false},
        {"the same bytes written again", old_image, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write("KVX.COM", old_image);
        // The access time is left alone and the modification time set far back. A later write then
        // gets a clearly different time, without waiting for the clock to move on.
        const timespec old_times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
        errors.clear();
        ASSERT_EQ(load(path), 0);
        set_strings(grown_strings());
        kvxsample::write_file(path, c.bytes);
        if (c.old_time) {
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
        }
        EXPECT_EQ(save(path), app::exit_abnormal);
        // The rescue image builds on the bytes this run loaded, not on those the other program
        // left behind.
        expect_rescued(path, c.bytes, saved_image(old_image),
                       "kvxcfg: KVX.COM was changed by another program since kvxcfg read it\n");
    }
}

TEST_F(ResidentFileTest, SecondClaimIsRefusedWhileTheFirstHoldsTheLock) {
    const std::string path = write("KVX.COM", kvxsample::sample_image());
    core::Fd first, second;
    ASSERT_FALSE(core::claim_resident_file(path, first));
    // Both claims come from this one process. The lock therefore has to belong to the open
    // descriptor, since one owned by the process as a whole would be granted again.
    const std::optional<core::Fault> fault = core::claim_resident_file(path, second);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->kind, core::FaultKind::resident_locked);
    ASSERT_EQ(fault->lines.size(), 1u);
    EXPECT_EQ(fault->lines[0].stream, core::Stream::error);
    EXPECT_EQ(fault->lines[0].text, "kvxcfg: another kvxcfg is editing " + path + "\n");
    EXPECT_FALSE(second.valid());
    // Assigning an empty Fd closes the first descriptor. That gives up the lock, and the next
    // claim succeeds.
    first = core::Fd();
    EXPECT_FALSE(core::claim_resident_file(path, second));
}

}  // namespace
