#include "notation/decode_family.hpp"

#include <algorithm>

namespace notation {

namespace {

// The pieces of the family's own commands in the strings, or none when a
// string holds a piece that the family does not know or that is cut off.
std::optional<std::size_t> own_pieces(const core::Settings& settings, Family family) {
    std::size_t own = 0;
    for (std::size_t slot = 0; slot < core::slot_count; ++slot) {
        const auto bytes = core::slot_bytes(settings.header.slot_lengths, settings.area, core::slot_at(slot));
        for (const Piece& piece : decode_printer_string(bytes, family)) {
            if (piece.kind == PieceKind::unknown || piece.kind == PieceKind::incomplete) return std::nullopt;
            if (piece.kind == PieceKind::command) ++own;
        }
    }
    return own;
}

// "escp2", "escp2 and ibm", "escp2, ibm and pcl".
std::string listed(const std::vector<Family>& families) {
    std::string text;
    for (std::size_t i = 0; i < families.size(); ++i) {
        if (i > 0) text += i + 1 == families.size() ? " and " : ", ";
        text += family_key(families[i]);
    }
    return text;
}

std::string how_to_choose(std::string_view named) {
    return "kvxcfg: " +
           (named.empty() ? std::string("no printer family named")
                          : "the printer family '" + std::string(named) + "' is not known") +
           ": decoded as ascii; choose one with --family NAME (" + family_keys() + ")\n";
}

}  // namespace

FamilyGuess guess_family(const core::Settings& settings) {
    FamilyGuess guess;
    std::size_t best = 0;
    for (const FamilyName& name : printer_families()) {
        if (name.family == Family::ascii) continue;
        const std::optional<std::size_t> own = own_pieces(settings, name.family);
        if (!own || *own == 0) continue;
        if (guess.family && *own <= best) {
            guess.also_fits.push_back(name.family);
            continue;
        }
        if (guess.family) guess.also_fits.insert(guess.also_fits.begin(), *guess.family);
        guess.family = name.family;
        best = *own;
    }
    std::sort(guess.also_fits.begin(), guess.also_fits.end());  // the order of the families
    return guess;
}

Decoding choose_decoding(std::optional<Family> given, std::string_view named, const core::Settings& settings) {
    if (given) return {*given, FamilySource::given, {}, {}};
    if (const std::optional<Family> family = find_family(named)) return {*family, FamilySource::named, {}, {}};
    if (!named.empty()) return {Family::ascii, FamilySource::none, {}, how_to_choose(named)};
    FamilyGuess guess = guess_family(settings);
    if (!guess.family) return {Family::ascii, FamilySource::none, {}, how_to_choose(named)};
    std::string note = "kvxcfg: family guessed from the strings: " + std::string(family_key(*guess.family));
    if (!guess.also_fits.empty())
        note += " (" + listed(guess.also_fits) + (guess.also_fits.size() == 1 ? " fits" : " fit") + " too)";
    note += "; choose one with --family\n";
    return {*guess.family, FamilySource::guessed, std::move(guess.also_fits), std::move(note)};
}

std::optional<Family> family_in_force(const Decoding& decoding) {
    if (decoding.source == FamilySource::none) return std::nullopt;
    return decoding.family;
}

bool family_settled(const Decoding& decoding) {
    return decoding.source == FamilySource::given || decoding.source == FamilySource::named ||
           (decoding.source == FamilySource::guessed && decoding.also_fits.empty());
}

}  // namespace notation
