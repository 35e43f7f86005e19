#include "notation/decode_family.hpp"

namespace notation {

Decoding choose_decoding(std::optional<Family> given, std::string_view named, std::string& note) {
    if (given) return {*given};
    if (const std::optional<Family> family = find_family(named)) return {*family};
    note = "kvxcfg: " +
           (named.empty() ? std::string("no printer family named")
                          : "the printer family '" + std::string(named) + "' is not known") +
           ": decoded as ascii; choose one with --family NAME (" + family_keys() + ")\n";
    return {Family::ascii};
}

}  // namespace notation
