// kvxcfg-picture: draws the pictures of kvxcfg --preview=FILE.png or
// FILE.pdf (app/page_picture) from the request kvxcfg hands it as
// descriptor 3 (app/picture_request). The one program that links cairo.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <string>

#include "app/page_picture.hpp"
#include "app/picture_request.hpp"
#include "screen/terminal_text.hpp"

int main() {
    constexpr int request_fd = 3;
    std::string request;
    char block[1 << 16];
    for (;;) {
        const ssize_t got = ::read(request_fd, block, sizeof block);
        if (got < 0) return 3;
        if (got == 0) break;
        request.append(block, static_cast<std::size_t>(got));
    }
    const std::optional<app::PictureJob> job = app::read_picture_request(request);
    if (!job) {
        screen::write_all(STDERR_FILENO, "kvxcfg-picture: descriptor 3 holds no picture request from kvxcfg\n");
        return 3;
    }
    const std::string problem =
        app::draw_pictures(job->model, job->assumptions, job->not_rendered, job->path, job->kind);
    // cairo's and fontconfig's caches given back, so that a leak checker sees none.
    cairo_debug_reset_static_data();
    FcFini();
    if (!problem.empty()) {
        screen::write_all(STDERR_FILENO, problem);
        return 3;
    }
    return 0;
}
