#include "core/string_table.hpp"

#include "core/fatal.hpp"
#include "core/resident_file.hpp"

namespace core {

bool CountedString::append(std::uint8_t) { return false; }
bool CountedString::operator==(const CountedString&) const { return false; }
CountedString counted_string(std::span<const std::uint8_t>) { return {}; }
const std::array<CountedString, slot_count>& slot_defaults() {
    static const std::array<CountedString, slot_count> defaults{};
    return defaults;
}
std::span<const std::uint8_t> slot_bytes(const SlotLengths&, const StringArea&, StringSlot) { return {}; }
void splice_slot(StringSlot, ResidentHeader&, StringArea&, const CountedString&) {
    core::fail_with("kvxcfg: splice_slot is not built yet");
}
void build_slot_texts(const SlotLengths&, const StringArea&, SlotTexts&) {}

}  // namespace core
