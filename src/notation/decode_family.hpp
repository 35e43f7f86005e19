// notation/decode_family: the printer family a run decodes its strings for.
//
// The run chooses it once, at start-up, once its strings are loaded: the
// family --family names, else the one the definition file's "* family:" line
// names, else the family guessed from the 13 strings, else ascii. It then
// travels as a value, in a Decoding, to the F2 panel of the printer string
// editor (whose F3 moves it on for the rest of the run) and to --explain.
//
// The guess: the family under which every string decodes with no unknown
// and no incomplete piece, and with the most pieces that are the family's
// own commands; a tie goes to the first in the order of the families. A
// family that none of the strings' commands belongs to does not fit. Where
// none fits so, the strings the run itself gave (a definition file, --set)
// may hold unknown or cut-off pieces, the families with the fewest of them
// fitting: a slip in a string just typed must not hide the family that the
// others show, and is warned of under it.
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.hpp"
#include "notation/page_model.hpp"
#include "notation/printer_codes.hpp"

namespace notation {

enum class FamilySource : std::uint8_t {
    given,    // --family
    named,    // the definition file's family line
    guessed,  // from the strings
    none,     // nothing named and nothing fits: ascii
};

// The family the strings are decoded for, and how it was chosen.
struct Decoding {
    Family family = Family::ascii;
    FamilySource source = FamilySource::none;
    std::vector<Family> also_fits;  // a guess: the other families that fit, in their order
    // What the run says of the choice, one line for standard error where a
    // family is used (the guess, or how to name one); empty when named.
    std::string note;
    bool said = false;   // the note has been written in this run
    bool shown = false;  // the F2 panel has shown it in this run
    PrintTrial print = {};  // what F5 in the panel judges (notation/page_model)
};

// The strings (by slot index) that the run gave, by a definition file or a --set.
using GivenSlots = std::bitset<core::slot_count>;

// The guess over the settings' 13 strings, then, when none fits, over the
// same with the `given` strings free to hold unknown or cut-off pieces; no
// family when none fits either way.
struct FamilyGuess {
    std::optional<Family> family;
    std::vector<Family> also_fits;
};
FamilyGuess guess_family(const core::Settings& settings, const GivenSlots& given = {});

// The family as chosen: `given` (--family), else the family `named` (the
// definition file's family line, as written), else the guess over
// `settings` (with the strings `from_run` gave), else ascii.
Decoding choose_decoding(std::optional<Family> given, std::string_view named, const core::Settings& settings,
                         const GivenSlots& from_run = {});

// The family that warnings which depend on a family use: the one chosen,
// when one was named or guessed.
std::optional<Family> family_in_force(const Decoding& decoding);
// True when the family was named, or guessed with no other family fitting:
// the one that --show can write as the output's family line.
bool family_settled(const Decoding& decoding);

}  // namespace notation
