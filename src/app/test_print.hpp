// app/test_print: the bytes the resident program sends for a screen print,
// and the print as the page model (notation/page_model) takes it.
//
// A screen print sends INIT, then each row's 80 bytes (trailing blanks
// included) followed by LINE, the last row's too, then ENDP. Nothing else is
// known of what the resident program sends; the test print is exactly this.
// The page model takes the same print as notation::print_job.
#pragma once

#include <cstdint>
#include <vector>

#include "app/print_screen.hpp"
#include "core/settings.hpp"
#include "notation/page_model.hpp"

namespace app {

std::vector<std::uint8_t> print_stream(const core::Settings& settings, const ScreenRows& rows);

}  // namespace app
