/*
 * Splices a parsed value into the area, then records its notation beside it.
 */
#include "core/settings.hpp"

namespace core {

void store_slot(Settings& settings, StringSlot slot, const CountedString& value, std::string_view text) {
    splice_slot(slot, settings.header, settings.area, value);
    settings.texts[slot_index(slot)].assign(text);
}

}  // namespace core
