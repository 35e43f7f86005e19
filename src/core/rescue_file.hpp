// core/rescue_file: where the changes of a failed save are kept.
//
// When KVX.COM cannot be written, the whole file as the save would have left
// it goes into a new file of its own, KVX.COM.kvxcfg-XXXXXX (created
// exclusively, mode 0600): beside KVX.COM when that directory takes it, else
// in $TMPDIR (or /tmp when it is not set). Copying it over KVX.COM applies
// the changes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/fault.hpp"

namespace core {

struct RescueResult {
    std::optional<std::string> path;  // the rescue file written; nullopt when none could be
    std::vector<FaultLine> lines;     // what the user is told: where it is, or why there is none
};

// Writes `image` to a rescue file in `directory` or, failing that, in the
// temporary directory, and says where.
RescueResult write_rescue_file(std::span<const std::uint8_t> image, const std::string& directory);

// Writes the rescue file and appends its lines to `fault`.
void keep_in_rescue_file(Fault& fault, std::span<const std::uint8_t> image, const std::string& directory);

}  // namespace core
