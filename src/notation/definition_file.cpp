#include "notation/definition_file.hpp"

#include "core/fatal.hpp"

namespace notation {

void load_definition_file(std::string_view, core::ResidentHeader&, core::StringArea&, core::SlotTexts&) {
    core::fail_with("kvxcfg: load_definition_file is not built yet");
}
void report_line_error(std::string_view, std::string_view, int) {
    core::fail_with("kvxcfg: report_line_error is not built yet");
}

}  // namespace notation
