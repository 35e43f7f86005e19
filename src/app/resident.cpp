#include "app/resident.hpp"

#include "notation/printer_string.hpp"
#include "screen/console.hpp"

namespace app {

namespace {

// Sets `place` to the file chosen: the one place where a name is looked at
// to tell a file in a folder from one in a disk image.
std::optional<core::Fault> choose_place(const ResidentChoice& choice, core::ResidentPlace& place) {
    if (!choice.image.empty()) return core::locate_resident_in_image(choice.image, place);
    if (choice.file.empty()) return core::locate_resident_file(place);
    if (core::names_file_in_image(choice.file)) return core::locate_resident_in_image(choice.file, place);
    place = {choice.file, std::nullopt};
    return std::nullopt;
}

// Takes the lock; in an image, then finishes or rolls back what a killed
// save left there, and says so in one line.
std::optional<core::Fault> hold_resident(core::ResidentPlace& place, ResidentHold& hold) {
    if (!place.image) return core::claim_resident_file(place.file, hold.file_lock);
    // An image that a PC emulator or another kvxcfg holds is refused before
    // the run begins, as a KVX.COM in a folder is. A file system without locks
    // is used as it is; the save checks the lock again before it writes.
    if (std::optional<core::ImageError> error = core::lock_image(place.image->image, hold.image_lock)) {
        if (error->fault == core::ImageFault::in_use) {
            core::Fault fault = core::image_fault(*error);
            fault.kind = core::FaultKind::resident_locked;
            return fault;
        }
        return std::nullopt;  // no locks on this file system: nothing is cleaned up unlocked
    }
    std::string said;
    if (std::optional<core::ImageError> error = core::clean_up_killed_save(*place.image, said))
        return core::image_fault(*error);
    if (!said.empty()) screen::standard_error(said + "\n");
    return std::nullopt;
}

}  // namespace

std::optional<core::Fault> load_resident(const ResidentChoice& choice, core::ResidentPlace& place,
                                         core::Settings& settings, ResidentHold* hold) {
    if (auto fault = choose_place(choice, place)) {
        if (fault->kind == core::FaultKind::resident_missing && choice.file.empty() && choice.image.empty())
            fault->lines.push_back(core::note_line("name it with -f PATH, or -i IMAGE for a disk image"));
        return fault;
    }
    if (hold != nullptr) {
        if (auto fault = hold_resident(place, *hold)) return fault;
    } else if (place.image && !place.image->killed.names.empty()) {
        // A run that only reads changes nothing: it reads what the clean-up will keep.
        screen::standard_error(core::killed_save_note(*place.image) + "\n");
    }
    if (auto fault = core::load_resident_file(place, settings)) return fault;
    // A run that saves is refused at its save, with the reason, instead.
    if (hold == nullptr && !settings.loaded->warning.empty()) screen::standard_error(settings.loaded->warning + "\n");
    notation::build_slot_texts(settings.header.slot_lengths, settings.area, settings.texts);
    return std::nullopt;
}

}  // namespace app
