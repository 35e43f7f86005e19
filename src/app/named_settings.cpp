/*
 * Reads, stores, compares and prints settings through the table that named_settings() gives, so
 * one loop serves options and strings alike. A --set takes two steps: read_assignment finds the
 * setting and checks an option's value, then store_assignment writes it, and for a string parses
 * the kept line as a definition line. Both return the problem as finished text, empty on success.
 * changed_settings and definition_text read options from the header and a string's bytes from the
 * area, cut by the header's slot lengths, so header and area have to belong together.
 */
#include "app/named_settings.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "app/explain.hpp"
#include "app/fatal.hpp"
#include "core/resident_layout.hpp"
#include "core/text.hpp"
#include "notation/definition_file.hpp"
#include "notation/printer_string.hpp"
#include "screen/safe_text.hpp"

namespace app {

namespace {

using core::StringSlot;
using notation::find_setting;
using notation::option_value;
using notation::what_it_takes;

// Takes the options from the table but names the strings in a fixed tail, which has to be kept in
// step with the table by hand. The tail also ends the list, so each option can carry its own ", ".
std::string setting_names() {
    std::string names;
    for (const NamedSetting& setting : named_settings())
        if (setting.kind != SettingKind::string) names += std::string(setting.name) + ", ";
    return names + "init, line, endp, alt-0 ... alt-9";
}

// A flag's byte may hold more than 0 or 1: 2 comes out as "YES (2)", so that a change from 1 to 2
// does not read "YES -> YES".
std::string option_text(const NamedSetting& setting, int value) {
    if (setting.kind != SettingKind::flag) return std::to_string(value);
    if (value == 0) return "NO";
    return value == 1 ? "YES" : "YES (" + std::to_string(value) + ")";
}

// A slot's bytes as a change line shows them: "1B 0E", "(empty)".
std::string shown_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return "(empty)";
    std::string text;
    for (const std::uint8_t byte : bytes) text += (text.empty() ? "" : " ") + notation::format_byte_hex(byte);
    return text;
}

// Each side's own slot lengths cut its own area, and the lengths are compared along with the
// bytes: a string that merely grew at its end counts as changed.
bool same_bytes(const core::Settings& a, const core::Settings& b, StringSlot slot) {
    const auto x = core::slot_bytes(a.header.slot_lengths, a.area, slot);
    const auto y = core::slot_bytes(b.header.slot_lengths, b.area, slot);
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

// The value a definition line gives the slot: its text when that reads back
// as it stands (it fits a line and is printable ASCII: no byte that ends a
// line or the file, marks a program file, or that the output's locale would
// turn into other bytes), else the shortest notation of its bytes.
std::string definition_value(const core::Settings& settings, StringSlot slot) {
    // The text as it was written is preferred to the bytes, so that a definition file keeps the
    // user's own notation where it can.
    const std::string& text = settings.texts[core::slot_index(slot)];
    const bool printable = std::all_of(text.begin(), text.end(), [](char ch) {
        const auto byte = static_cast<unsigned char>(ch);
        return byte >= 0x20 && byte < 0x7F;
    });
    if (text.size() <= core::max_string_bytes && printable) return text;
    return notation::shortest_text(core::slot_bytes(settings.header.slot_lengths, settings.area, slot));
}

}  // namespace

std::string read_assignment(std::string_view text, Assignment& assignment) {
    // Both the argument and the name go through safe_row before they are quoted in a message,
    // since they come straight from the command line.
    const std::string given = "kvxcfg: --set " + screen::safe_row(text) + ": ";
    const std::size_t equal_sign = text.find('=');
    if (equal_sign == std::string_view::npos) return given + "NAME=VALUE expected\n";
    // The first equal sign divides name from value, so a value may hold more of them: "init=a=b"
    // names init and gives it "a=b".
    const std::string_view name = text.substr(0, equal_sign);
    const NamedSetting* setting = find_setting(name);
    if (!setting)
        return given + "no setting '" + screen::safe_row(name) + "'; the settings are " + setting_names() + "\n";
    // Filled in before an option's value has been read: after a problem with the value,
    // `assignment` already points to the setting with value 0. Use it when the result is empty.
    assignment = Assignment{setting, 0, std::string(text)};
    if (setting->kind == SettingKind::string) return {};
    const std::optional<int> value = notation::read_option_value(*setting, text.substr(equal_sign + 1));
    if (!value) return given + std::string(setting->name) + " takes " + what_it_takes(*setting) + "\n";
    assignment.value = *value;
    return {};
}

// Expects an assignment that read_assignment accepted: the setting pointer is used unchecked, and
// an option's value is stored with no further range check. `number` matters for strings alone,
// where it stands in for the line number of a definition file.
std::string store_assignment(const Assignment& assignment, int number, core::Settings& settings) {
    const NamedSetting& setting = *assignment.setting;
    if (setting.kind != SettingKind::string) {
        notation::store_option(setting, assignment.value, settings.header);
        return {};
    }
    const auto fault = notation::apply_definition_line(assignment.line, number, settings);
    if (!fault) return {};
    std::string rows;
    std::string above;
    // The rows have to be taken in order: shown_row places a caret by the width of the row before
    // it, so `above` keeps that row as it was before safe_row.
    for (const core::FaultLine& row : notation::line_rows(*fault, assignment.line)) {
        above = shown_row(row, above);
        rows += "kvxcfg: " + screen::safe_row(above) + "\n";
    }
    // The equal sign is certain to be there, as read_assignment refuses text without one. The name
    // is cut from the line to show it as the user typed it.
    const std::string_view name = std::string_view(assignment.line).substr(0, assignment.line.find('='));
    std::string reason(notation::reason_text(fault->reason));
    // The length counted is that of the notation, not of the bytes it stands for: "init=" and 80
    // characters make 85, less 4 for the name and 1 for the equal sign, which gives 80.
    if (fault->reason == notation::Reason::definition_too_long)
        reason += " (" + std::to_string(assignment.line.size() - name.size() - 1) + " characters of notation, at most " +
                  std::to_string(core::max_string_bytes) + ")";
    return rows + "kvxcfg: --set " + screen::safe_row(assignment.line) + ": " + reason + "; " + std::string(name) +
           " takes " + what_it_takes(setting) + "\n";
}

// Lines come in the table's order, with the modified byte last. Strings are compared by their
// bytes, so another notation for the same bytes gives no line.
std::vector<std::string> changed_settings(const core::Settings& before, const core::Settings& after) {
    std::vector<std::string> lines;
    for (const NamedSetting& setting : named_settings()) {
        if (setting.kind == SettingKind::string) {
            if (same_bytes(before, after, setting.slot)) continue;
            lines.push_back(std::string(setting.name) + ": " +
                            shown_bytes(core::slot_bytes(before.header.slot_lengths, before.area, setting.slot)) +
                            " -> " + shown_bytes(core::slot_bytes(after.header.slot_lengths, after.area, setting.slot)));
            continue;
        }
        const int old_value = option_value(setting, before.header), new_value = option_value(setting, after.header);
        if (old_value != new_value)
            lines.push_back(std::string(setting.name) + ": " + option_text(setting, old_value) + " -> " +
                            option_text(setting, new_value));
    }
    // Handled outside the loop because the modified byte has no entry in the table.
    if (before.header.modified != after.header.modified)
        lines.push_back("modified: " + std::to_string(before.header.modified) + " -> " +
                        std::to_string(after.header.modified));
    return lines;
}

// Options and strings are gathered apart, so the file has the options first, then the modified
// comment, then the strings, even if the table mixes them. A setting that lands in `refused` still
// gets its line in the text; it is for the caller to decide what a refusal means.
std::string definition_text(const core::Settings& settings, std::vector<std::string>& refused,
                            const notation::Decoding* explain) {
    constexpr std::string_view refused_end = ": read back, that line is refused";
    std::string options, strings;
    for (const NamedSetting& setting : named_settings()) {
        if (setting.kind != SettingKind::string) {
            const int value = option_value(setting, settings.header);
            if (value > setting.high)
                refused.push_back(std::string(setting.name) + " is " + std::to_string(value) +
                                  ", out of its range (0 to " + std::to_string(setting.high) + ")" +
                                  std::string(refused_end));
            options += std::string(setting.name) + "=" + notation::option_value_text(setting, value) + "\n";
            continue;
        }
        const std::string value = definition_value(settings, setting.slot);
        // definition_value gives back the text as written only when it fits, so a value that is
        // too long here is already the shortest notation.
        if (value.size() > core::max_string_bytes)
            refused.push_back(std::string(setting.name) + " is too long for a definition line (" +
                              std::to_string(core::max_string_bytes) + " characters)" + std::string(refused_end));
        strings += std::string(setting.name) + "=" + value + "\n";
        // The comments decode the slot's bytes rather than the value printed above them, so they
        // show what is sent whichever notation the line uses.
        if (explain)
            strings += explain_lines(core::slot_bytes(settings.header.slot_lengths, settings.area, setting.slot),
                                     explain->family);
    }
    return options + "* modified: " + std::to_string(settings.header.modified) + "\n" + strings;
}

}  // namespace app
