// app/named_settings: the settings of KVX.COM by name, as the command line
// shows, compares and sets them.
//
// The names and the options' values are notation/setting_names'.
// A string is set as a definition line: NAME=VALUE goes through the loader's
// own line code, so it is parsed and reported as a definition file's line is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.hpp"
#include "notation/decode_family.hpp"
#include "notation/setting_names.hpp"

namespace app {

using notation::NamedSetting;
using notation::named_settings;
using notation::SettingKind;

// One --set, read from its NAME=VALUE.
struct Assignment {
    const NamedSetting* setting = nullptr;
    int value = 0;     // flags (0 or 1) and numbers
    std::string line;  // strings: NAME=VALUE as given, applied as a definition line
};

// Reads NAME=VALUE into `assignment`; the problem, one line naming the
// setting and what it takes, or empty when it can be stored. A string's value
// is checked when it is stored.
std::string read_assignment(std::string_view text, Assignment& assignment);
// Stores the assignment (the `number`th --set, from 1). For a string whose
// value is not valid notation, nothing changes and the result is the rows
// that say why, each behind "kvxcfg: " (the value with a caret under the
// fault, and what the setting takes); otherwise it is empty.
std::string store_assignment(const Assignment& assignment, int number, core::Settings& settings);

// One line per setting whose bytes differ, "auto-exit: YES -> NO" or
// "ALT-1: (empty) -> 48 69 0D 0A" (a string's bytes in hex), then the
// modified byte's when it differs.
std::vector<std::string> changed_settings(const core::Settings& before, const core::Settings& after);

// The settings as a definition file: a line for each option and each of the
// 13 strings, the modified byte (no setting) as a comment. `refused`
// receives, for each line that a definition file cannot take back, why: a
// string whose notation is more than 79 characters even in its shortest
// form, an option whose value in KVX.COM is outside the range that a
// definition line takes. With `explain`, each string's line
// is followed by the comment lines that decode it for its family
// (app/explain).
std::string definition_text(const core::Settings& settings, std::vector<std::string>& refused,
                            const notation::Decoding* explain = nullptr);

}  // namespace app
