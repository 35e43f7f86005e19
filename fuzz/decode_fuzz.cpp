// Fuzz target: decode_printer_string on arbitrary bytes, for every family.
//
// Checks that the pieces cover every byte once and in order, each at least
// one byte long, and that every piece a decode comment line shows stays
// within the bytes (the first byte says the family, the rest is the string).
#include <cstddef>
#include <cstdint>
#include <span>

#include "notation/printer_codes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto families = notation::printer_families();
    const notation::Family family = families[data[0] % families.size()].family;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    std::size_t next = 0;
    for (const notation::Piece& piece : notation::decode_printer_string(bytes, family)) {
        if (piece.first != next || piece.count == 0 || piece.first + piece.count > bytes.size()) __builtin_trap();
        if (piece.mnemonic.empty() && piece.kind != notation::PieceKind::text) __builtin_trap();
        if (notation::piece_hex(bytes, piece).size() != piece.count * 3 - 1) __builtin_trap();
        next = piece.first + piece.count;
    }
    if (next != bytes.size()) __builtin_trap();
    return 0;
}
