// notation/decode_family: the printer family a run decodes its strings for.
//
// The run chooses it once, at start-up: the family --family names, else the
// one the definition file's "* family:" line names, else ascii. It then
// travels as a value, in a Decoding, to the F2 panel of the printer string
// editor (whose F3 moves it on for the rest of the run) and to --explain.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "notation/printer_codes.hpp"

namespace notation {

// The family the strings are decoded for.
struct Decoding {
    Family family = Family::ascii;
};

// The family as chosen: `given` (--family), else the family `named` (the
// definition file's family line, as written), else ascii. In the last case
// `note` is the line for standard error that says how to choose one.
Decoding choose_decoding(std::optional<Family> given, std::string_view named, std::string& note);

}  // namespace notation
