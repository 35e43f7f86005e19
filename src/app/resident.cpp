#include "app/resident.hpp"

#include "core/resident_file.hpp"
#include "notation/printer_string.hpp"

namespace app {

std::optional<core::Fault> load_resident(const ResidentChoice& choice, std::string& path, core::Settings& settings) {
    if (choice.file.empty()) {
        if (auto fault = core::locate_resident_file(path)) return fault;
    } else {
        path = choice.file;
    }
    if (auto fault = core::load_resident_file(path, settings)) return fault;
    notation::build_slot_texts(settings.header.slot_lengths, settings.area, settings.texts);
    return std::nullopt;
}

std::optional<core::Fault> save_resident(const std::string& path, core::Settings& settings, std::uint8_t modified) {
    return core::save_resident_file(path, settings, modified);
}

}  // namespace app
