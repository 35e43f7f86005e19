// app/picture_request: a preview's pictures as one request to the drawing
// program, kvxcfg-picture.
//
// Only the pictures need cairo, and cairo brings some twenty libraries that
// every run would load; so kvxcfg does not link it. It hands the page model
// and the legend to kvxcfg-picture (installed in libexec/kvxcfg, beside
// kvxcfg in the build tree) as descriptor 3, as lines of text: a
// header, the legend, then each page and its placed characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notation/page_model.hpp"

namespace app {

enum class PictureKind : std::uint8_t { png, pdf };

struct PictureJob {
    notation::PageModel model;             // family, paper and pages (the characters as placed)
    std::vector<std::string> assumptions;  // the legend's first lines
    std::vector<std::string> not_rendered;
    std::string path;                      // FILE.png or FILE.pdf
    PictureKind kind = PictureKind::png;
};

std::string picture_request(const PictureJob& job);
// The job a request describes; nothing when it is not one.
std::optional<PictureJob> read_picture_request(std::string_view request);

// Has kvxcfg-picture draw the job: the lines for standard error when it
// cannot (its own, or why it did not start), else empty.
std::string draw_elsewhere(const PictureJob& job);

}  // namespace app
