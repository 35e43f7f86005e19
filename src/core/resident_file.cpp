#include "core/resident_file.hpp"

#include "core/fatal.hpp"

namespace core {

ResidentHeader decode_header(std::span<const std::uint8_t, header_size>) { return {}; }
HeaderBytes encode_header(const ResidentHeader&) { return {}; }
std::uint16_t write_flag() { return 1; }
void set_write_flag(std::uint16_t) {}
std::string locate_resident_file() {
    core::fail_with("kvxcfg: locate_resident_file is not built yet");
}
void load_resident_file(const std::string&, ResidentHeader&, StringArea&) {
    core::fail_with("kvxcfg: load_resident_file is not built yet");
}
void save_resident_file(const std::string&, ResidentHeader&, const StringArea&) {
    core::fail_with("kvxcfg: save_resident_file is not built yet");
}

}  // namespace core
