// core/byte_order: little-endian numbers in byte buffers, as DOS stores them
// (KVX.COM's header, boot sectors, partition tables, file allocation
// tables). The caller keeps `offset` and the bytes behind it inside `bytes`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace core {

inline std::uint16_t get_u16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline std::uint32_t get_u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint32_t{get_u16(bytes, offset)} | std::uint32_t{get_u16(bytes, offset + 2)} << 16;
}

inline void put_u16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void put_u32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    put_u16(bytes, offset, static_cast<std::uint16_t>(value & 0xFFFF));
    put_u16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace core
