#include "app/named_settings.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "core/resident_file.hpp"
#include "core/text.hpp"
#include "notation/definition_file.hpp"
#include "notation/printer_string.hpp"

namespace app {

namespace {

using core::ResidentHeader;
using core::StringSlot;

constexpr NamedSetting flag(std::string_view name, std::uint8_t ResidentHeader::*byte) {
    return {name, SettingKind::flag, byte, nullptr, 1, StringSlot::init};
}
constexpr NamedSetting string(std::string_view name, StringSlot slot) {
    return {name, SettingKind::string, nullptr, nullptr, 0, slot};
}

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

// The words a flag takes, in any case.
constexpr struct {
    std::string_view word;
    std::uint8_t value;
} flag_words[] = {{"yes", 1}, {"y", 1}, {"1", 1}, {"no", 0}, {"n", 0}, {"0", 0}};

constexpr std::string_view string_takes =
    "a printer string: hex byte values and quoted text, at most 79 bytes (0D 0A 1B 'E')";

const NamedSetting* find_setting(std::string_view name) {
    for (const NamedSetting& setting : settings_table)
        if (core::same_ignoring_case(setting.name, name)) return &setting;
    return nullptr;
}

std::string setting_names() {
    std::string names;
    for (const NamedSetting& setting : settings_table)
        if (setting.kind != SettingKind::string) names += std::string(setting.name) + ", ";
    return names + "init, line, endp, alt-0 ... alt-9";
}

std::string what_it_takes(const NamedSetting& setting) {
    switch (setting.kind) {
    case SettingKind::flag: return "yes or no (also y/n, 1/0)";
    case SettingKind::number: return "a number from 0 to " + std::to_string(setting.high);
    case SettingKind::string: return std::string(string_takes);
    }
    return {};
}

std::optional<int> read_value(const NamedSetting& setting, std::string_view text) {
    if (setting.kind == SettingKind::flag) {
        for (const auto& word : flag_words)
            if (core::same_ignoring_case(word.word, text)) return word.value;
        return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text.front() == '-' || error != std::errc{} || end != text.data() + text.size() ||
        value > setting.high)
        return std::nullopt;
    return value;
}

int option_value(const NamedSetting& setting, const ResidentHeader& header) {
    return setting.word ? header.*setting.word : header.*setting.byte;
}

std::string option_text(const NamedSetting& setting, int value) {
    if (setting.kind != SettingKind::flag) return std::to_string(value);
    if (value == 0) return "NO";
    return value == 1 ? "YES" : "YES (" + std::to_string(value) + ")";
}

// A slot's text as a change line shows it: an empty one as "".
std::string shown_text(const std::string& text) { return text.empty() ? "\"\"" : text; }

bool same_bytes(const core::Settings& a, const core::Settings& b, StringSlot slot) {
    const auto x = core::slot_bytes(a.header.slot_lengths, a.area, slot);
    const auto y = core::slot_bytes(b.header.slot_lengths, b.area, slot);
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

// The value a definition line gives the slot: its text when that reads back
// as it stands, else the shortest notation of its bytes.
std::string definition_value(const core::Settings& settings, StringSlot slot) {
    const std::string& text = settings.texts[core::slot_index(slot)];
    if (text.size() <= core::max_string_bytes && text.find_first_of("\r\n\x1a") == std::string::npos) return text;
    return notation::compact_text(core::slot_bytes(settings.header.slot_lengths, settings.area, slot));
}

}  // namespace

std::span<const NamedSetting> named_settings() { return settings_table; }

std::string read_assignment(std::string_view text, Assignment& assignment) {
    const std::string given = "kvxcfg: --set " + std::string(text) + ": ";
    const std::size_t equal_sign = text.find('=');
    if (equal_sign == std::string_view::npos) return given + "NAME=VALUE expected\n";
    const std::string_view name = text.substr(0, equal_sign);
    const NamedSetting* setting = find_setting(name);
    if (!setting) return given + "no setting '" + std::string(name) + "'; the settings are " + setting_names() + "\n";
    assignment = Assignment{setting, 0, std::string(text)};
    if (setting->kind == SettingKind::string) return {};
    const std::optional<int> value = read_value(*setting, text.substr(equal_sign + 1));
    if (!value) return given + std::string(setting->name) + " takes " + what_it_takes(*setting) + "\n";
    assignment.value = *value;
    return {};
}

std::string store_assignment(const Assignment& assignment, int number, core::Settings& settings) {
    const NamedSetting& setting = *assignment.setting;
    if (setting.kind != SettingKind::string) {
        if (setting.word) {
            settings.header.*setting.word = static_cast<std::uint16_t>(assignment.value);
        } else {
            settings.header.*setting.byte = static_cast<std::uint8_t>(assignment.value);
        }
        return {};
    }
    const auto fault = notation::apply_definition_line(assignment.line, number, settings);
    if (!fault) return {};
    std::string rows;
    for (const core::FaultLine& row : notation::line_rows(*fault, assignment.line)) rows += "kvxcfg: " + row.text;
    const std::string_view name = std::string_view(assignment.line).substr(0, assignment.line.find('='));
    return rows + "kvxcfg: --set " + assignment.line + ": " + std::string(notation::reason_text(fault->reason)) +
           "; " + std::string(name) + " takes " + what_it_takes(setting) + "\n";
}

std::vector<std::string> changed_settings(const core::Settings& before, const core::Settings& after) {
    std::vector<std::string> lines;
    for (const NamedSetting& setting : settings_table) {
        if (setting.kind == SettingKind::string) {
            if (same_bytes(before, after, setting.slot)) continue;
            const std::size_t slot = core::slot_index(setting.slot);
            lines.push_back(std::string(setting.name) + ": " + shown_text(before.texts[slot]) + " -> " +
                            shown_text(after.texts[slot]));
            continue;
        }
        const int old_value = option_value(setting, before.header), new_value = option_value(setting, after.header);
        if (old_value != new_value)
            lines.push_back(std::string(setting.name) + ": " + option_text(setting, old_value) + " -> " +
                            option_text(setting, new_value));
    }
    if (before.header.modified != after.header.modified)
        lines.push_back("modified: " + std::to_string(before.header.modified) + " -> " +
                        std::to_string(after.header.modified));
    return lines;
}

std::string definition_text(const core::Settings& settings, std::vector<std::string_view>& unreadable) {
    std::string comments, strings;
    for (const NamedSetting& setting : settings_table) {
        if (setting.kind != SettingKind::string) {
            comments += "* " + std::string(setting.name) + ": " +
                        option_text(setting, option_value(setting, settings.header)) + "\n";
            continue;
        }
        const std::string value = definition_value(settings, setting.slot);
        if (value.size() > core::max_string_bytes) unreadable.push_back(setting.name);
        strings += std::string(setting.name) + "=" + value + "\n";
    }
    return comments + "* modified: " + std::to_string(settings.header.modified) + "\n" + strings;
}

}  // namespace app
