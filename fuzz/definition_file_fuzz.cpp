// Fuzz target: the definition file loader on a file of arbitrary bytes.
//
// The bytes are written to a file in a scratch directory and applied to a
// sample string table with the console headless. A bad file ends the run
// (the run's report, with status 3) and leaves the table as it was; a good
// one leaves only the Reading row. Either way the table stays sound: the slot
// lengths add up to the area, none exceeds 79 bytes, and every slot text
// parses to its slot's bytes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <string>

#include "app/fatal.hpp"
#include "app/run_steps.hpp"
#include "core/settings.hpp"
#include "core/string_table.hpp"
#include "notation/definition_file.hpp"
#include "notation/printer_string.hpp"
#include "screen/console.hpp"

namespace {

// The file the loader reads, in a scratch directory of its own that is
// removed when the fuzzing run ends.
struct Scratch {
    std::string directory;
    std::string file;
    Scratch() {
        char name[] = "/tmp/kvxfuzz-XXXXXX";
        if (::mkdtemp(name) == nullptr) std::abort();
        directory = name;
        file = directory + "/fuzz.kvx";
    }
    ~Scratch() {
        std::remove(file.c_str());
        std::remove(directory.c_str());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

const std::string& definition_path() {
    static const Scratch scratch;
    return scratch.file;
}

// Init and line 0D 0A, endp 0C, ALT-5 1B 40.
void sample_table(core::Settings& settings) {
    core::ResidentHeader& header = settings.header;
    core::StringArea& area = settings.area;
    header.strings_start = 0x0A40;
    header.slot_lengths = {2, 2, 1, 0, 0, 0, 0, 2};
    header.strings_end = 0x0A40 + 7;
    constexpr std::uint8_t bytes[] = {0x0D, 0x0A, 0x0D, 0x0A, 0x0C, 0x1B, 0x40};
    std::copy(std::begin(bytes), std::end(bytes), area.begin());
    notation::build_slot_texts(header.slot_lengths, area, settings.texts);
}

std::string upper_case(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool table_sound(const core::ResidentHeader& header, const core::StringArea& area, const core::SlotTexts& texts) {
    const std::size_t sum = std::accumulate(header.slot_lengths.begin(), header.slot_lengths.end(), std::size_t{0});
    if (sum != static_cast<std::uint16_t>(header.strings_end - header.strings_start)) return false;
    for (std::size_t k = 0; k < core::slot_count; ++k) {
        if (header.slot_lengths[k] > core::max_string_bytes) return false;
        core::CountedString value;
        if (!notation::parse_printer_string(texts[k], value).ok) return false;
        const auto bytes = core::slot_bytes(header.slot_lengths, area, core::slot_at(k));
        if (!std::equal(bytes.begin(), bytes.end(), value.view().begin(), value.view().end())) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = definition_path();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!file) std::abort();
    }

    std::string output;
    std::string errors;
    screen::console_start_headless(screen::HeadlessConsole{[] { return std::optional<std::uint16_t>{}; }, &output, &errors, {}});
    core::Settings settings;
    sample_table(settings);

    bool ended = false;
    try {
        app::load_definitions(path, settings);
    } catch (const core::Fault& fault) {
        if (app::report_fault(fault) != app::exit_abnormal) __builtin_trap();
        ended = true;
    }
    screen::console_stop_headless();

    // A file that applies leaves the Reading row and nothing else.
    if (!ended && (errors != "" || output != "\nReading " + upper_case(path) + "\n")) __builtin_trap();
    if (!table_sound(settings.header, settings.area, settings.texts)) __builtin_trap();
    if (ended) {
        core::Settings sample;
        sample_table(sample);
        if (!(settings.header == sample.header) || settings.area != sample.area || settings.texts != sample.texts)
            __builtin_trap();
    }
    return 0;
}
