#include "app/resident.hpp"

#include "core/resident_file.hpp"
#include "notation/printer_string.hpp"

namespace app {

namespace {

// Sets `path` to the file chosen.
std::optional<core::Fault> choose_path(const ResidentChoice& choice, std::string& path) {
    if (!choice.image.empty()) return core::locate_resident_in_image(choice.image, path);
    if (choice.file.empty()) return core::locate_resident_file(path);
    if (core::names_file_in_image(choice.file)) return core::locate_resident_in_image(choice.file, path);
    path = choice.file;
    return std::nullopt;
}

std::optional<core::Fault> hold_resident(const std::string& path, ResidentHold& hold) {
    const std::optional<core::ImageName> image = core::image_file_named(path);
    if (!image) return core::claim_resident_file(path, hold.file_lock);
    // An image that a PC emulator or another kvxcfg holds is refused before
    // the run begins, as a KVX.COM in a folder is. A file system without locks
    // is used as it is; the save checks the lock again before it writes.
    if (std::optional<core::ImageError> error = core::lock_image(image->image, hold.image_lock)) {
        if (error->fault == core::ImageFault::in_use) {
            core::Fault fault = core::image_fault(*error);
            fault.kind = core::FaultKind::resident_locked;
            return fault;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<core::Fault> load_resident(const ResidentChoice& choice, std::string& path, core::Settings& settings,
                                         ResidentHold* hold) {
    if (auto fault = choose_path(choice, path)) return fault;
    if (hold != nullptr) {
        if (auto fault = hold_resident(path, *hold)) return fault;
    }
    if (auto fault = core::load_resident_file(path, settings)) return fault;
    notation::build_slot_texts(settings.header.slot_lengths, settings.area, settings.texts);
    return std::nullopt;
}

std::optional<core::Fault> save_resident(const std::string& path, core::Settings& settings, std::uint8_t modified) {
    return core::save_resident_file(path, settings, modified);
}

}  // namespace app
