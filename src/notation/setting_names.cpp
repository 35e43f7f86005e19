/*
 * Keeps one constant table that ties each setting's name to its place in the resident header or to
 * a string slot, and reads, stores and shows option values through it. A name is looked up with
 * find_setting; the entry found then drives the rest: read_option_value turns text into a checked
 * number, store_option writes it through the entry's member pointer, and option_value with
 * option_value_text go the other way. Strings share the table for their name, slot and
 * description, but their bytes are not handled here.
 */
#include "notation/setting_names.hpp"

#include <array>
#include <charconv>

#include "core/resident_layout.hpp"
#include "core/text.hpp"

namespace notation {

namespace {

using core::ResidentHeader;
using core::StringSlot;

// The slot is only a filler here and equals the one INIT really uses, so check the kind before
// reading it.
constexpr NamedSetting flag(std::string_view name, std::uint8_t ResidentHeader::*byte) {
    return {name, SettingKind::flag, byte, nullptr, 255, StringSlot::init};
}
constexpr NamedSetting string(std::string_view name, StringSlot slot) {
    return {name, SettingKind::string, nullptr, nullptr, 0, slot};
}

// The order is what named_settings shows and what setting_index counts, so moving an entry changes
// its index.
constexpr std::array settings_table{
    flag("home-cursor", &ResidentHeader::home_cursor),
    flag("cursor-shape", &ResidentHeader::set_cursor_shape),
    NamedSetting{"cursor-start", SettingKind::number, &ResidentHeader::cursor_start_line, nullptr,
                 core::max_cursor_line, StringSlot::init},
    NamedSetting{"cursor-end", SettingKind::number, &ResidentHeader::cursor_end_line, nullptr, core::max_cursor_line,
                 StringSlot::init},
    flag("keypad5", &ResidentHeader::keypad5_down),
    flag("help", &ResidentHeader::allow_help),
    NamedSetting{"buffer-size", SettingKind::number, nullptr, &ResidentHeader::screen_buffer_size,
                 core::max_screen_buffer_size, StringSlot::init},
    flag("auto-exit", &ResidentHeader::auto_exit),
    string("INIT", StringSlot::init),   string("LINE", StringSlot::line),   string("ENDP", StringSlot::endp),
    string("ALT-1", StringSlot::alt1),  string("ALT-2", StringSlot::alt2),  string("ALT-3", StringSlot::alt3),
    string("ALT-4", StringSlot::alt4),  string("ALT-5", StringSlot::alt5),  string("ALT-6", StringSlot::alt6),
    string("ALT-7", StringSlot::alt7),  string("ALT-8", StringSlot::alt8),  string("ALT-9", StringSlot::alt9),
    string("ALT-0", StringSlot::alt0),
};
static_assert(settings_table.size() == setting_count);

// The words a flag takes, in any case.
constexpr struct {
    std::string_view word;
    std::uint8_t value;
} flag_words[] = {{"yes", 1}, {"y", 1}, {"no", 0}, {"n", 0}};

constexpr std::string_view string_takes =
    "a printer string: hex byte values and quoted text, at most 79 characters (0D 0A 1B 'E')";

// Decimal digits only, up to `high`.
std::optional<int> read_number(std::string_view text, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The empty test must come before front(). from_chars accepts a minus sign, so "-0" would pass
    // without the test for it; comparing `end` refuses trailing text such as "12x".
    if (text.empty() || text.front() == '-' || error != std::errc{} || end != text.data() + text.size() || value > high)
        return std::nullopt;
    return value;
}

}  // namespace

std::span<const NamedSetting> named_settings() { return settings_table; }

const NamedSetting* find_setting(std::string_view name) {
    for (const NamedSetting& setting : settings_table)
        if (core::same_ignoring_case(setting.name, name)) return &setting;
    return nullptr;
}

std::size_t setting_index(const NamedSetting& setting) {
    // Pointer subtraction, so the reference must be to an entry of the table itself, not to a
    // copy.
    return static_cast<std::size_t>(&setting - settings_table.data());
}

std::optional<int> read_option_value(const NamedSetting& option, std::string_view text) {
    if (option.kind == SettingKind::flag)
        for (const auto& word : flag_words)
            if (core::same_ignoring_case(word.word, text)) return word.value;
    // A flag that matched no word is read as a number too: "yes" gives 1, "7" gives 7, "256"
    // nothing.
    return read_number(text, option.high);
}

std::string what_it_takes(const NamedSetting& setting) {
    switch (setting.kind) {
    case SettingKind::flag: return "yes or no (also y/n, or a number: 0 no, 1 to 255 yes)";
    case SettingKind::number: return "a number from 0 to " + std::to_string(setting.high);
    case SettingKind::string: return std::string(string_takes);
    }
    return {};
}

int option_value(const NamedSetting& option, const ResidentHeader& header) {
    // A string entry has both pointers null and must not be passed here or to store_option.
    return option.word ? header.*option.word : header.*option.byte;
}

void store_option(const NamedSetting& option, int value, ResidentHeader& header) {
    if (option.word) {
        header.*option.word = static_cast<std::uint16_t>(value);
    } else {
        // The cast keeps the low eight bits (300 would become 44), so the value must already be
        // within the option's `high`.
        header.*option.byte = static_cast<std::uint8_t>(value);
    }
}

std::string option_value_text(const NamedSetting& option, int value) {
    // Other flag bytes show as their number, so 7 reads back as 7 and not as 1.
    if (option.kind == SettingKind::flag && (value == 0 || value == 1)) return value ? "yes" : "no";
    return std::to_string(value);
}

}  // namespace notation
