#include "core/settings.hpp"

#include <utility>

namespace core {

void store_slot(Settings& settings, StringSlot slot, const CountedString& value, std::string text) {
    splice_slot(slot, settings.header, settings.area, value);
    settings.texts[slot_index(slot)] = std::move(text);
}

}  // namespace core
