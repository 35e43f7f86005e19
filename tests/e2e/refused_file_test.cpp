// End to end: a KVX.COM that the load refuses is named as the user gave it,
// with the reason, in one line on standard error, in every mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sample_file.hpp"
#include "support/e2e_fixture.hpp"
#include "support/pipe_run.hpp"

namespace {

using kvxsample::Bytes;

class RefusedFile : public kvxtest::ScratchRun {
protected:
    // Runs kvxcfg in the scratch directory, so the bare names passed after -f resolve there and
    // the messages can be compared without a temporary path.
    kvxtest::PipeResult piped(std::vector<std::string> args) const {
        return kvxtest::run_piped({KVXCFG_BINARY, std::move(args), dir().string(), {{"PATH", ""}}});
    }
};

// The line, whatever else the run says of the refusal.
::testing::AssertionResult says(const kvxtest::PipeResult& run, const std::string& line) {
    // The status is checked first, so a run that prints the right line but does not end with 3
    // still fails.
    if (run.status != 3) return ::testing::AssertionFailure() << "status " << run.status << "\n" << run.err;
    // A search, not a comparison: other text may surround the line. The newline ending each
    // expected line also pins where the reason stops.
    if (run.err.find(line) == std::string::npos) return ::testing::AssertionFailure() << "stderr:\n" << run.err;
    return ::testing::AssertionSuccess();
}

TEST_F(RefusedFile, EachModeNamesTheFileAndTheReason) {
    // Kept in a variable because the check after the loops rebuilds the expected image from it.
    kvxsample::SampleContents old_version;
    old_version.version_major = 1;
    old_version.version_minor = 0;
    kvxsample::write_sample((dir() / "old.com").string(), old_version);
    // The count matters here: the expected message reports these 12 bytes.
    kvxsample::write_file((dir() / "short.com").string(), Bytes(12, 0xE9));
    kvxsample::SampleContents damaged;
    damaged.strings_end = 700;
    kvxsample::write_sample((dir() / "damaged.com").string(), damaged);
    std::filesystem::create_directory(dir() / "dosfolder");
    const struct {
        const char* file;
        const char* line;
    } cases[] = {
        {"old.com", "kvxcfg: old.com: version bytes 1.0, this program edits 2.1\n"},
        {"short.com", "kvxcfg: short.com: 12 bytes, too short for the header\n"},
        {"damaged.com", "kvxcfg: damaged.com: its string area ends before it begins\n"},
        {"dosfolder", "kvxcfg: dosfolder is a directory, not a regular file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The element type is spelled out because nested braces alone would give the loop no type
        // to deduce.
        for (const std::vector<std::string>& mode : {std::vector<std::string>{"--show"},
                                                     std::vector<std::string>{"--set", "help=no"},
                                                     std::vector<std::string>{"--reset"}}) {
            // Gives, for example, -f old.com --set help=no.
            std::vector<std::string> args{"-f", c.file};
            args.insert(args.end(), mode.begin(), mode.end());
            EXPECT_TRUE(says(piped(args), c.line)) << mode.front();
        }
    }
    // By now --set and --reset have both run on old.com, so a refusal that still wrote to it would
    // show here.
    EXPECT_EQ(kvxsample::read_file((dir() / "old.com").string()), kvxsample::sample_image(old_version));
}

}  // namespace
