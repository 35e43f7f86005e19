// notation/printer_family: the families' keys and titles, in the order F3
// steps through them.
#include "notation/printer_family.hpp"

#include <array>

#include "core/text.hpp"

namespace notation {

namespace {

// Rows stand in the enumerator order of Family, because family_key and family_title use the
// enumerator's value as the index: Family::escp2 is 2 and reads the third row. A new family needs
// its row at the same place as in the enum.
constexpr std::array family_names{
    FamilyName{Family::ascii, "ascii", "ASCII control codes only"},
    FamilyName{Family::escp, "escp", "Epson ESC/P 9-pin"},
    FamilyName{Family::escp2, "escp2", "Epson ESC/P 2 and 24-pin ESC/P"},
    FamilyName{Family::ibm, "ibm", "IBM Proprinter"},
    FamilyName{Family::pcl, "pcl", "HP PCL 5"},
    FamilyName{Family::diablo, "diablo", "Diablo 630 / Qume daisywheel"},
};

}  // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const FamilyName> printer_families() { return family_names; }

std::string_view family_key(Family family) { return family_names[static_cast<std::size_t>(family)].key; }

std::string_view family_title(Family family) { return family_names[static_cast<std::size_t>(family)].title; }

std::optional<Family> find_family(std::string_view key) {
    for (const FamilyName& name : family_names)
        if (core::same_ignoring_case(name.key, key)) return name.family;
    return std::nullopt;
}

std::string family_keys() {
    std::string keys;
    // The separator goes before each key but the first, while `keys` is still empty, so none
    // trails.
    for (const FamilyName& name : family_names) keys += (keys.empty() ? "" : ", ") + std::string(name.key);
    return keys;
}

}  // namespace notation
