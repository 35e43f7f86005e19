// A long random session: the whole program driven in-process by random keys.
//
// Each run starts on a fresh sample KVX.COM and ends when the program ends
// or its keys run out (input ended: status 3). Afterwards KVX.COM is either
// byte for byte as it was, or was written after "Y" in the QUIT or RESET KVX
// screen and then loads again, passes every header check and holds strings
// whose texts parse back to the same bytes. In every seventh run KVX.COM is
// read-only, so that its save fails: then it is as it was, and the rescue
// file beside it is such a file.
//
// KVX_SOAK_SEED=N replays one run; KVX_SOAK_RUNS=N changes the number of runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "core/resident_layout.hpp"
#include "notation/printer_string.hpp"
#include "sample_file.hpp"
#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "screen/line_editor.hpp"
#include "support/headless.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kvxtest;

// An upper bound: a run whose keys happen to leave the program earlier reads fewer.
constexpr int keys_per_run = 1500;


// A group of keys drawn together: the weight decides how often the group is chosen, and within it
// each entry is equally likely.
struct Weighted {
    int weight;
    std::vector<std::uint16_t> keys;
};

// The keys that matter, weighted towards menus, answers and editing.
const std::vector<Weighted>& key_classes() {
    // Built on the first call and then shared, since random_key walks the table twice for every
    // key. The order and the weights decide which key a random number becomes, so a change to
    // either gives every seed a different session.
    static const std::vector<Weighted> classes = [] {
        std::vector<Weighted> c;
        std::vector<std::uint16_t> digits;
        for (char d = '0'; d <= '9'; ++d) digits.push_back(key::of_char(d));
        c.push_back({30, digits});
        c.push_back({8, {key::of_char('A'), key::of_char('B'), key::of_char('a'), key::of_char('b'), key::of_char('C'), key::of_char(':')}});
        c.push_back({4, {key::esc}});
        c.push_back({10, {key::enter}});
        c.push_back({6, {key::of_char('Y'), key::of_char('y'), key::of_char('N'), key::of_char('n')}});
        c.push_back({14, {key::home, key::end, key::left, key::right, key::ins, key::del, key::backspace, key::ctrl_left,
                          key::ctrl_right, key::ctrl_y, key::up, key::down, key::f7, key::f8}});
        c.push_back({6, {key::of_char('"'), key::of_char('\''), key::of_char('`')}});
        std::vector<std::uint16_t> hex;
        // A std::string and not the bare literal, because a loop over the literal would also take
        // its closing zero byte as a key.
        for (char h : std::string("0123456789ABCDEFabcdef /,\\")) hex.push_back(key::of_char(h));
        c.push_back({12, hex});
        return c;
    }();
    return classes;
}

// Draws the group first and then a key within it. The weights add up to 90 and the wild keys to 4,
// so pick is 0 to 93. A pick of 35, for instance, passes the digits (35 - 30 = 5) and falls into
// the second group, as 5 is below 8.
std::uint16_t random_key(std::mt19937& rng) {
    int total = 0;
    for (const auto& c : key_classes()) total += c.weight;
    total += 4;  // any byte, any code
    int pick = std::uniform_int_distribution<int>(0, total - 1)(rng);
    for (const auto& c : key_classes()) {
        if (pick < c.weight) return c.keys[std::uniform_int_distribution<std::size_t>(0, c.keys.size() - 1)(rng)];
        pick -= c.weight;
    }
    // What is left of pick here is 0 to 3: half of the wild keys are a single byte from 1 up, the
    // other half any 16-bit code, 0 included.
    if (pick < 2) return static_cast<std::uint16_t>(std::uniform_int_distribution<int>(1, 255)(rng));
    return static_cast<std::uint16_t>(std::uniform_int_distribution<int>(0, 0xFFFF)(rng));
}

// Both questions are drawn on row 10. The key source looks there before it hands out a key, so a
// "Y" is counted only while the question it answers is still on the screen.
bool screen_asks(std::string_view question) { return row(10).find(question) != std::string::npos; }

class Soak : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kvxsoak." + std::to_string(::getpid()));
        fs::create_directories(dir_);
        old_cwd_ = fs::current_path();
        fs::current_path(dir_);
    }
    // The directory is left before it is removed, so that the process does not stand in a
    // directory that no longer exists.
    void TearDown() override {
        fs::current_path(old_cwd_);
        fs::remove_all(dir_);
        screen::console_stop_headless();
    }

    struct Outcome {
        // No valid end of the program: the test accepts 0 and 3 only, so a status that was never
        // set fails.
        int status = -1;
        bool answered_yes = false;  // "Y" given to QUIT or RESET KVX
        bool reset = false;
        int keys = 0;  // keys read
    };

    // Plays one session whose keys depend on the seed alone, as the generator starts afresh here.
    // The key source and the two text buffers are locals that the console refers to, so the
    // console may ask for keys only while this method runs.
    Outcome run_once(unsigned seed) {
        Outcome outcome;
        std::mt19937 rng(seed);
        int left = keys_per_run;
        std::string output, errors;
        screen::console_start_headless(screen::HeadlessConsole{
            [&]() -> std::optional<std::uint16_t> {
                // The count is tested before it is lowered: with 1500 keys, request 1501 is the
                // first to get the end of input, and so does each one after it.
                if (left-- <= 0) return std::nullopt;
                const std::uint16_t key = random_key(rng);
                ++outcome.keys;
                // The character is the low byte of the code, so a wild key such as 0x1559 counts
                // as "Y" as well.
                const bool yes = (key & 0xFF) == 'Y' || (key & 0xFF) == 'y';
                if (yes && screen_asks("Update KVX.COM (Y/N)?")) outcome.answered_yes = true;
                if (yes && screen_asks("Restore KVX to its unmodified form (Y/N)?")) outcome.answered_yes = outcome.reset = true;
                return key;
            },
            &output, &errors, {}});
        // The insert mode is set outside the session's own keys, and an Ins key in an earlier run
        // may have switched it; without a fixed start, a replayed seed could edit differently than
        // it did within the series.
        screen::set_insert_mode(true);
        const std::vector<std::string_view> no_args;
        outcome.status = app::main_procedure(no_args);
        return outcome;
    }

    fs::path dir_, old_cwd_;
};

// Strings chosen for their edge cases: 26 bytes shown as two digits and a blank fill 26 * 3 = 78
// places, and a lone zero byte would vanish if it were handled as a C string. The trailing bytes
// keep the string area from being the end of the file.
kvxsample::SampleContents busy_sample() {
    kvxsample::SampleContents sample;
    sample.strings[2] = {0x1B, 0x40, 0x0C};
    sample.strings[5] = kvxsample::Bytes(26, 0x41);  // the longest text that fits 78 characters
    sample.strings[12] = {0x00};
    sample.trailing = {0xDE, 0xAD, 0xBE, 0xEF};
    return sample;
}

// Decodes both files, compares the header fields that no session may alter, then turns every slot
// into text and parses it back to the stored bytes. A failed ASSERT here returns from this
// function only, so the caller must look at HasFatalFailure before it goes on.
void expect_sound_file(const kvxsample::Bytes& before, const kvxsample::Bytes& after, bool reset) {
    core::ResidentHeader old_header{}, header{};
    core::StringArea old_area{}, area{};
    ASSERT_EQ(core::decode_resident(before, old_header, old_area).fault, core::LoadFault::none);
    const core::LoadResult loaded = core::decode_resident(after, header, area);
    ASSERT_EQ(loaded.fault, core::LoadFault::none) << core::fault_message(loaded);
    EXPECT_EQ(header.entry_bytes, old_header.entry_bytes);
    EXPECT_EQ(header.strings_start, old_header.strings_start);
    EXPECT_EQ(header.version_major, 2);
    EXPECT_EQ(header.version_minor, 1);
    // A reset stores 0 in this flag and an ordinary save stores 1, so the flag also tells whether
    // the run took the path that its answers called for.
    EXPECT_EQ(header.modified, reset ? 0 : 1);
    ASSERT_GE(after.size(), before.size()) << "a save never shortens a non-empty file";

    core::SlotTexts texts;
    notation::build_slot_texts(header.slot_lengths, area, texts);
    for (std::size_t slot = 0; slot < core::slot_count; ++slot) {
        core::CountedString parsed;
        ASSERT_TRUE(notation::parse_printer_string(texts[slot], parsed).ok) << "slot " << slot;
        const auto stored = core::slot_bytes(header.slot_lengths, area, core::slot_at(slot));
        EXPECT_EQ(std::vector<std::uint8_t>(parsed.view().begin(), parsed.view().end()),
                  std::vector<std::uint8_t>(stored.begin(), stored.end()))
            << "slot " << slot;
    }
}

TEST_F(Soak, RandomSessionsNeverCorruptKvxCom) {
    const char* replay = std::getenv("KVX_SOAK_SEED");
    const char* runs_env = std::getenv("KVX_SOAK_RUNS");
    // A given seed takes precedence over a given number of runs and plays exactly one. With
    // neither set, seeds 1 to 3000 are played, 428 of them with a read-only file.
    const unsigned first = replay ? static_cast<unsigned>(std::strtoul(replay, nullptr, 10)) : 1;
    const unsigned runs = replay ? 1 : runs_env ? static_cast<unsigned>(std::strtoul(runs_env, nullptr, 10)) : 3000;

    const kvxsample::Bytes original = kvxsample::sample_image(busy_sample());
    int saved = 0, resets = 0, ended_by_input = 0, rescued = 0;
    long keys = 0;
    for (unsigned seed = first; seed < first + runs; ++seed) {
        SCOPED_TRACE("replay with KVX_SOAK_SEED=" + std::to_string(seed));
        fs::remove("KVX.COM");  // the last one may have been read-only
        kvxsample::write_file("KVX.COM", original);
        // Taken from the seed and not from a loop count, so that a replay of one seed meets the
        // same file permissions.
        const bool failing = seed % 7 == 0;
        fs::permissions("KVX.COM", failing ? fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read
                                           : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                 fs::perms::others_read);
        const Outcome outcome = run_once(seed);
        ASSERT_TRUE(outcome.status == 0 || outcome.status == 3) << "status " << outcome.status;
        const kvxsample::Bytes after = kvxsample::read_file("KVX.COM");
        // This branch comes first because it also covers the read-only runs in which no save was
        // ever tried.
        if (!outcome.answered_yes) {
            ASSERT_EQ(after, original) << "KVX.COM changed without a Y";
        } else if (failing) {
            ++rescued;
            ASSERT_EQ(outcome.status, 3);
            ASSERT_EQ(after, original) << "KVX.COM changed by a failed save";
            std::vector<fs::path> rescue;
            for (const auto& entry : fs::directory_iterator(dir_))
                if (entry.path().filename().string().rfind("KVX.COM.kvxcfg-", 0) == 0) rescue.push_back(entry.path());
            ASSERT_EQ(rescue.size(), 1u) << "one rescue file";
            expect_sound_file(original, kvxsample::read_file(rescue[0].string()), outcome.reset);
            if (HasFatalFailure()) return;
            fs::remove(rescue[0]);
        } else {
            ++saved;
            resets += outcome.reset;
            // QUIT and RESET KVX both end the program once they have saved, so a run with a "Y"
            // cannot go on until its keys run out.
            ASSERT_EQ(outcome.status, 0);
            expect_sound_file(original, after, outcome.reset);
            if (HasFatalFailure()) return;
        }
        ended_by_input += outcome.status == 3;
        keys += outcome.keys;
        std::error_code ec;
        // Checked after each run, since a rescue file left here would also be counted by the next
        // run with a read-only file.
        for (const auto& entry : fs::directory_iterator(dir_, ec))
            ASSERT_EQ(entry.path().filename(), "KVX.COM") << "left behind: " << entry.path();
    }
    std::printf("soak: %u runs from seed %u, %ld keys (at most %d a run); %d saved (%d resets), %d rescued, "
                "%d ended by end of input\n",
                runs, first, keys, keys_per_run, saved, resets, rescued, ended_by_input);
    // A single replay or a short series may miss a save by mere chance, so this check waits for
    // 100 runs, of which at least 14 have a read-only file.
    if (!replay && runs >= 100) {
        EXPECT_GT(saved, 0) << "no run reached a save: the key weights no longer exercise it";
        EXPECT_GT(rescued, 0) << "no run reached a failing save";
    }
}

}  // namespace
