// KVX.COM inside a disk image through the load and the save of the run: the
// same checks, outcomes and bytes as for a KVX.COM in a folder.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/resident_file.hpp"
#include "core/settings.hpp"
#include "sample_file.hpp"
#include "support/disk_images.hpp"
#include "support/e2e_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using kvxsample::Bytes;

// A folder's path as it is, IMAGE::/PATH as a file in that image.
core::ResidentPlace place_of(const std::string& text) {
    core::ImageName name;
    // parse_image_name returns a fault when it cannot read the name, and such a text is then
    // treated as a plain path. A place has either a path or an image name filled in, not both.
    if (!core::names_file_in_image(text) || core::parse_image_name(text, name)) return {text, std::nullopt};
    return {{}, name};
}

// With "(none)" standing for no fault, two loads that both succeed compare equal, and a fault on
// one side only shows up as a readable difference.
std::string first_line_of(const std::optional<core::Fault>& fault) {
    return fault && !fault->lines.empty() ? fault->lines.front().text : std::string("(none)");
}

// Keeps one KVX.COM in a scratch folder and one on a floppy image beside it. The folder copy
// serves as the yardstick: what loading or saving does to it is what the copy in the image is
// expected to show.
class ResidentInImage : public kvxtest::ScratchRun {
protected:
    void SetUp() override {
        ScratchRun::SetUp();
        dir_ = dir();
        folder_file_ = (dir_ / "KVX.COM").string();
        image_ = (dir_ / "floppy.img").string();
        kvxtest::make_floppy(image_);
    }
    // The same bytes as KVX.COM in the folder and as /DOS/KVX.COM in the image.
    void place(const Bytes& bytes) {
        kvxsample::write_file(folder_file_, bytes);
        kvxtest::put_file(image_, "/DOS/KVX.COM", bytes);
    }

    std::string in_image() const { return image_ + "::/DOS/KVX.COM"; }

    fs::path dir_;
    std::string folder_file_;
    std::string image_;
};

TEST_F(ResidentInImage, LoadsAndRefusesAsTheFolderLoadDoes) {
    kvxsample::SampleContents damaged;
    // The first length is 80, one more than the 79 a string may have, and the others become zero.
    damaged.slot_lengths = std::array<std::uint8_t, 13>{80};
    kvxsample::SampleContents other_version;
    other_version.version_major = 3;
    for (const kvxsample::SampleContents& sample : {kvxsample::SampleContents{}, damaged, other_version}) {
        place(kvxsample::sample_image(sample));
        core::Settings from_folder;
        core::Settings from_image;
        const std::optional<core::Fault> folder_fault = core::load_resident_file(place_of(folder_file_), from_folder);
        const std::optional<core::Fault> image_fault = core::load_resident_file(place_of(in_image()), from_image);
        // Only the first lines are compared. The reason that a refused load adds on standard error
        // names the file, and that name differs between the two places.
        EXPECT_EQ(first_line_of(image_fault), first_line_of(folder_fault));
        EXPECT_EQ(from_image.header, from_folder.header);
        EXPECT_EQ(from_image.area, from_folder.area);
    }
}

TEST_F(ResidentInImage, SavesTheBytesTheFolderSaveWrites) {
    kvxsample::SampleContents sample;
    sample.trailing = {1, 2, 3, 4, 5};
    place(kvxsample::sample_image(sample));
    // The file ends 4 + 5 = 9 bytes after the start of its area, so a string of 60 bytes reaches
    // past the end and the file in the image has to grow.
    const std::vector<std::uint8_t> longer(60, 'x');
    // Each copy is loaded, changed and saved on its own with the same edits, so a difference at
    // the end can only come from the way it was read or written.
    for (const std::string& path : {folder_file_, in_image()}) {
        core::Settings settings;
        ASSERT_EQ(core::load_resident_file(place_of(path), settings), std::nullopt);
        // A string grown past the old end of the file, one emptied, an option.
        core::store_slot(settings, core::StringSlot::alt0, core::counted_string(longer), "'x...'");
        core::store_slot(settings, core::StringSlot::init, core::counted_string({}), "");
        settings.header.auto_exit = 0;
        ASSERT_EQ(core::save_resident_file(place_of(path), settings, core::modified_by_update), std::nullopt) << path;
    }
    EXPECT_EQ(kvxtest::get_file(image_, "/DOS/KVX.COM"), kvxsample::read_file(folder_file_));
}

TEST_F(ResidentInImage, LocatesOneAndListsSeveral) {
    place(kvxsample::sample_image());
    core::ResidentPlace path;
    ASSERT_EQ(core::locate_resident_in_image(image_, path), std::nullopt);
    EXPECT_EQ(core::place_text(path), image_ + "::/DOS/KVX.COM");

    // A second copy, in the root and in lower case, makes the bare image name ambiguous.
    kvxtest::put_file(image_, "/kvx.com", kvxsample::sample_image());
    const std::optional<core::Fault> several = core::locate_resident_in_image(image_, path);
    ASSERT_TRUE(several.has_value());
    EXPECT_EQ(several->kind, core::FaultKind::resident_ambiguous);
    // One line of introduction and one for each file found. The copy in the root is listed before
    // the one in /DOS although it was added later.
    ASSERT_EQ(several->lines.size(), 3u);
    EXPECT_EQ(several->lines[1].text, "  " + image_ + "::/kvx.com\n");
    EXPECT_EQ(several->lines[2].text, "  " + image_ + "::/DOS/KVX.COM\n");

    // A path after the :: settles the place: the two copies elsewhere in the image are neither
    // taken nor listed.
    const std::optional<core::Fault> none = core::locate_resident_in_image(image_ + "::/GAMES/KVX.COM", path);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->kind, core::FaultKind::resident_missing);
    ASSERT_EQ(none->lines.size(), 2u);
    EXPECT_EQ(none->lines[0].text, "Cannot find KVX.COM.  Access to this file is required.\n");
    EXPECT_EQ(none->lines[1].text, "kvxcfg: no /GAMES/KVX.COM in the disk image " + image_ + "\n");
}

TEST_F(ResidentInImage, AFailedSaveLeavesTheImagesFile) {
    const std::string small = (dir_ / "small.img").string();
    kvxtest::make_floppy(small, 160);
    kvxtest::put_file(small, "/KVX.COM", kvxsample::sample_image());
    kvxtest::put_file(small, "/FILL.BIN", Bytes(70 * 2048, 0));  // every cluster KVX.COM leaves free
    core::Settings settings;
    ASSERT_EQ(core::load_resident_file(place_of(small + "::/KVX.COM"), settings), std::nullopt);
    // Changing an option leaves the file at its old size. The save still runs out of space because
    // it needs free clusters for the new contents while the old ones are in use, and that is what
    // keeps the old file whole when it fails.
    settings.header.auto_exit = 0;
    const std::optional<core::Fault> fault = core::save_resident_file(place_of(small + "::/KVX.COM"), settings, 1);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->kind, core::FaultKind::save_failed);
    EXPECT_EQ(first_line_of(fault), "kvxcfg: cannot write " + small + "::/KVX.COM: Disk full\n");
    EXPECT_EQ(kvxtest::get_file(small, "/KVX.COM"), kvxsample::sample_image());
}

TEST_F(ResidentInImage, AFileChangedInTheImageSinceTheLoadIsNotOverwritten) {
    place(kvxsample::sample_image());
    core::Settings settings;
    ASSERT_EQ(core::load_resident_file(place_of(in_image()), settings), std::nullopt);
    kvxsample::SampleContents other;
    other.auto_exit = 0;
    kvxtest::put_file(image_, "/DOS/KVX.COM", kvxsample::sample_image(other));  // another program's save
    // The other save changed a different option. The two changes are not merged: the image keeps
    // the other program's bytes exactly, as the last check shows.
    settings.header.allow_help = 0;
    const std::optional<core::Fault> fault = core::save_resident_file(place_of(in_image()), settings, 1);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->kind, core::FaultKind::save_changed_on_disk);
    EXPECT_EQ(first_line_of(fault), "kvxcfg: KVX.COM was changed by another program since kvxcfg read it\n");
    EXPECT_EQ(kvxtest::get_file(image_, "/DOS/KVX.COM"), kvxsample::sample_image(other));
}

TEST_F(ResidentInImage, TheRescueLineGivesTheShellCommandThatAppliesIt) {
    // The spaces and single quotes in the name would break a command that was put together without
    // quoting for the shell.
    const std::string image = (dir_ / "my 'dos' floppy.img").string();
    kvxtest::make_floppy(image);
    kvxtest::put_file(image, "/DOS/KVX.COM", kvxsample::sample_image());
    core::Settings settings;
    ASSERT_EQ(core::load_resident_file(place_of(image + "::/DOS/KVX.COM"), settings), std::nullopt);
    kvxsample::SampleContents other;
    other.auto_exit = 0;
    kvxtest::put_file(image, "/DOS/KVX.COM", kvxsample::sample_image(other));  // refuses the save
    settings.header.allow_help = 0;
    const std::optional<core::Fault> fault = core::save_resident_file(place_of(image + "::/DOS/KVX.COM"), settings, 1);
    ASSERT_TRUE(fault.has_value());
    const std::string rescue = kvxtest::rescue_file(dir_);
    // The instruction is the last line of the fault. The reference stays good because fault lives
    // to the end of the test.
    const std::string& line = fault->lines.back().text;
    const std::string marker = "copy it into the image to apply them: ";
    ASSERT_NE(line.find(marker), std::string::npos) << line;
    // Everything behind the marker is taken as the command, so the line may not go on with other
    // words after it.
    std::string command = line.substr(line.find(marker) + marker.size());
    command.pop_back();  // its line feed
    // The command is run as printed, through the shell, just as a user would paste it. It must
    // replace the newer KVX.COM in the image with the rescued bytes.
    ASSERT_EQ(std::system((command + " 2>&1").c_str()), 0) << command;
    EXPECT_EQ(kvxtest::get_file(image, "/DOS/KVX.COM"), kvxsample::read_file(rescue));
}

}  // namespace
