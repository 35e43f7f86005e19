#include "notation/decode_family.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace notation {

namespace {

// How a family decodes the strings: its own commands among the pieces, and
// the pieces it does not know or that are cut off.
struct Fit {
    std::size_t own = 0;
    std::size_t faulty = 0;
};

// The family's fit, or none when a string outside `free` holds a faulty piece.
std::optional<Fit> fit_of(const core::Settings& settings, Family family, const GivenSlots& free) {
    Fit fit;
    for (std::size_t slot = 0; slot < core::slot_count; ++slot) {
        const auto bytes = core::slot_bytes(settings.header.slot_lengths, settings.area, core::slot_at(slot));
        for (const Piece& piece : decode_printer_string(bytes, family)) {
            if (piece.kind == PieceKind::unknown || piece.kind == PieceKind::incomplete) {
                if (!free[slot]) return std::nullopt;
                ++fit.faulty;
            }
            if (piece.kind == PieceKind::command) ++fit.own;
        }
    }
    return fit;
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

// The guess with the strings of `free` free to hold faulty pieces: the
// families that fit are those with the fewest of them, and of those the one
// with the most own commands wins.
FamilyGuess guess_with(const core::Settings& settings, const GivenSlots& free) {
    std::vector<std::pair<Family, Fit>> fits;
    for (const FamilyName& name : printer_families()) {
        if (name.family == Family::ascii) continue;
        if (const std::optional<Fit> fit = fit_of(settings, name.family, free); fit && fit->own > 0)
            fits.emplace_back(name.family, *fit);
    }
    std::size_t fewest = SIZE_MAX;
    for (const auto& [family, fit] : fits) fewest = std::min(fewest, fit.faulty);
    FamilyGuess guess;
    std::size_t best = 0;
    for (const auto& [family, fit] : fits) {
        if (fit.faulty > fewest) continue;
        if (guess.family && fit.own <= best) {
            guess.also_fits.push_back(family);
            continue;
        }
        if (guess.family) guess.also_fits.insert(guess.also_fits.begin(), *guess.family);
        guess.family = family;
        best = fit.own;
    }
    std::sort(guess.also_fits.begin(), guess.also_fits.end());  // the order of the families
    return guess;
}

}  // namespace

FamilyGuess guess_family(const core::Settings& settings, const GivenSlots& given) {
    FamilyGuess guess = guess_with(settings, {});
    if (!guess.family && given.any()) guess = guess_with(settings, given);
    return guess;
}

Decoding choose_decoding(std::optional<Family> given, std::string_view named, const core::Settings& settings,
                         const GivenSlots& from_run) {
    if (given) return {*given, FamilySource::given, {}, {}};
    if (const std::optional<Family> family = find_family(named)) return {*family, FamilySource::named, {}, {}};
    if (!named.empty()) return {Family::ascii, FamilySource::none, {}, how_to_choose(named)};
    FamilyGuess guess = guess_family(settings, from_run);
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
