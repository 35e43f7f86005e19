// notation/setting_names: the settings of KVX.COM by name, as the command
// line and definition files give them.
//
// The options go by short names (home-cursor, buffer-size, ...), the 13
// printer strings by their definition-file names (INIT, LINE, ENDP, ALT-1 ..
// ALT-9, ALT-0). An option's value is read here, for --set and for a
// definition line alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/settings.hpp"

namespace notation {

enum class SettingKind : std::uint8_t {
    flag,    // a yes/no byte: 0 no, 1 yes (any other value shows as yes)
    number,  // a byte or a word from 0 to `high`
    string,  // a printer string
};

struct NamedSetting {
    std::string_view name;                                // as --set takes it (any case) and the lines show it
    SettingKind kind = SettingKind::flag;
    std::uint8_t core::ResidentHeader::*byte = nullptr;   // flags and byte numbers
    std::uint16_t core::ResidentHeader::*word = nullptr;  // word numbers
    int high = 1;                                         // the largest value (255 for a flag: any byte)
    core::StringSlot slot = core::StringSlot::init;       // strings
};

constexpr std::size_t setting_count = 21;  // 8 options, 13 strings

// The settings in the order they are shown: the options, then the strings.
std::span<const NamedSetting> named_settings();
// The setting of that name, in any case; none when there is no such setting.
const NamedSetting* find_setting(std::string_view name);
// Its place in named_settings().
std::size_t setting_index(const NamedSetting& setting);

// The value of an option (not a string) written as `text`: a flag takes yes
// or no (also y/n) in any case, or a byte's number (0 and 1 for no and yes);
// a number takes decimal digits up to its `high`. None for any other text.
std::optional<int> read_option_value(const NamedSetting& option, std::string_view text);
// What the option takes, for a report: "yes or no (also y/n, or a number:
// 0 no, 1 to 255 yes)", ...
std::string what_it_takes(const NamedSetting& setting);
// The option's value in the header, and the header with a new value.
int option_value(const NamedSetting& option, const core::ResidentHeader& header);
void store_option(const NamedSetting& option, int value, core::ResidentHeader& header);
// The value as read_option_value takes it back: yes, no, a number.
std::string option_value_text(const NamedSetting& option, int value);

}  // namespace notation
