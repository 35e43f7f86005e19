/*
 * Turns a picture job into lines of text and back, and runs the drawing program on that text. The
 * writer and the reader mirror each other field by field, so a field added, dropped or moved in
 * one must change in the other. The order is the magic line, the path, a header of four numbers,
 * two counted lists of legend lines, then each page's size and count with one line per character.
 * Reading goes through one Reader, whose failure flag stays set once raised. draw_elsewhere writes
 * the text to a memory file, lets the child read it and turns the outcome into an error text,
 * empty on success.
 */
#include "app/picture_request.hpp"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "app/printer_library.hpp"
#include "core/file_descriptor.hpp"
#include "core/process.hpp"

namespace app {

namespace {

// The first line must equal this exactly, so a change of the format needs a change here to keep
// old and new programs apart.
constexpr std::string_view magic = "kvxcfg-picture 1";

// A number in a form that reads back to the same double.
std::string number(double value) {
    // The shortest form that reads back exactly takes at most 24 characters for a double, as in
    // -2.2250738585072014e-308, so 32 suffice. to_chars writes no closing zero, hence the string
    // is built from both ends.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// One line of text; a line feed in it (a screen file's name in the legend)
// shows as '?', so that the line stays one.
void line(std::string& out, std::string_view text) {
    for (const char ch : text) out += ch == '\n' ? '?' : ch;
    out += '\n';
}

// Walks the request line by line without copying: the views it returns point into the request,
// which must outlive them. After a failure it goes on returning empty lines and zeros, so callers
// may read several fields and test ok once.
struct Reader {
    std::string_view rest;
    bool ok = true;
    std::string_view next_line() {
        // A line counts only with its line feed, so a request cut off in its last line is refused.
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            ok = false;
            return {};
        }
        const std::string_view text = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        return text;
    }
    // Numbers separated by blanks, from `text`.
    template <typename T>
    T take(std::string_view& text) {
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        T value{};
        // Without a number here nothing is consumed and value stays zero. A number too large for T
        // fails too: 300 read as std::uint8_t clears ok.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc()) ok = false;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        return value;
    }
};

// One bit a flag, from bold as 1 to condensed as 64: bold with underline gives 1 + 8 = 9. style_of
// must keep the same order.
int style_bits(const notation::Style& style) {
    return style.bold | style.double_strike << 1 | style.italic << 2 | style.underline << 3 |
           style.double_width << 4 | style.double_height << 5 | style.condensed << 6;
}

// The values fill the members of Style by position, so this list depends on the order in which
// Style declares them.
notation::Style style_of(int bits) {
    return {(bits & 1) != 0,  (bits & 2) != 0,  (bits & 4) != 0, (bits & 8) != 0,
            (bits & 16) != 0, (bits & 32) != 0, (bits & 64) != 0};
}

std::string text_lines(const std::vector<std::string>& lines) {
    std::string out = std::to_string(lines.size()) + "\n";
    for (const std::string& text : lines) line(out, text);
    return out;
}

bool read_lines(Reader& in, std::vector<std::string>& lines) {
    std::string_view count_text = in.next_line();
    const auto count = in.take<std::size_t>(count_text);
    // The count is not used to reserve memory. The loop stops when the lines run out, so a count
    // far too large costs no more than the request's own length.
    for (std::size_t i = 0; in.ok && i < count; ++i) lines.emplace_back(in.next_line());
    return in.ok;
}

}  // namespace

std::string picture_request(const PictureJob& job) {
    const notation::PageModel& model = job.model;
    std::string out;
    line(out, magic);
    line(out, job.path);
    // The page count comes last in the header and is what read_picture_request uses to know how
    // many pages follow.
    line(out, std::to_string(static_cast<int>(job.kind)) + " " + std::to_string(static_cast<int>(model.family)) + " " +
                  std::to_string(static_cast<int>(model.paper)) + " " + std::to_string(model.pages.size()));
    out += text_lines(job.assumptions) + text_lines(job.not_rendered);
    for (const notation::Page& page : model.pages) {
        line(out, number(page.width) + " " + number(page.height) + " " + std::to_string(page.chars.size()));
        for (const notation::PlacedChar& c : page.chars)
            line(out, number(c.x) + " " + number(c.y) + " " + number(c.width) + " " + std::to_string(c.code) + " " +
                          std::to_string(static_cast<int>(c.table)) + " " + std::to_string(style_bits(c.style)) + " " +
                          number(c.pitch) + " " + number(c.spacing));
    }
    return out;
}

std::optional<PictureJob> read_picture_request(std::string_view request) {
    Reader in{request};
    PictureJob job;
    if (in.next_line() != magic) return std::nullopt;
    job.path = std::string(in.next_line());
    std::string_view head = in.next_line();
    job.kind = static_cast<PictureKind>(in.take<int>(head));
    job.model.family = static_cast<notation::Family>(in.take<int>(head));
    job.model.paper = static_cast<notation::Paper>(in.take<int>(head));
    const auto pages = in.take<std::size_t>(head);
    // The header is tested before the lists are read, and the lists in the order they were
    // written.
    if (!in.ok || !read_lines(in, job.assumptions) || !read_lines(in, job.not_rendered)) return std::nullopt;
    for (std::size_t p = 0; in.ok && p < pages; ++p) {
        std::string_view text = in.next_line();
        notation::Page& page = job.model.pages.emplace_back();
        page.width = in.take<double>(text);
        page.height = in.take<double>(text);
        const auto count = in.take<std::size_t>(text);
        for (std::size_t i = 0; in.ok && i < count; ++i) {
            std::string_view c = in.next_line();
            notation::PlacedChar& placed = page.chars.emplace_back();
            placed.x = in.take<double>(c);
            placed.y = in.take<double>(c);
            placed.width = in.take<double>(c);
            // Read as a number, not as a character: code 65 arrives as the two digits 65.
            placed.code = in.take<std::uint8_t>(c);
            placed.table = static_cast<notation::codes::CharTable>(in.take<int>(c));
            placed.style = style_of(in.take<int>(c));
            placed.pitch = in.take<double>(c);
            placed.spacing = in.take<double>(c);
        }
    }
    // A job without pages is refused, which also makes pages[0] below valid.
    if (!in.ok || job.model.pages.empty()) return std::nullopt;
    // The paper's size is not sent on its own; the first page's size stands for it.
    job.model.paper_width = job.model.pages[0].width;
    job.model.paper_height = job.model.pages[0].height;
    return job;
}

std::string draw_elsewhere(const PictureJob& job) {
    const std::string folder = executable_folder();
    // From /usr/bin the parent is /usr, so the first place tried is
    // /usr/libexec/kvxcfg/kvxcfg-picture.
    const std::string parent = folder.substr(0, folder.rfind('/'));
    std::string program = parent + "/libexec/kvxcfg/kvxcfg-picture";
    if (::access(program.c_str(), X_OK) != 0) program = folder + "/kvxcfg-picture";  // the build tree
    // The request goes in as descriptor 3, an unnamed file read from its start.
    const std::string request = picture_request(job);
    // The child reads with plain read() from the file's current position, so that position must
    // still be 0 when it starts; the bytes are therefore written at a given offset.
    const core::Fd file(::memfd_create("kvxcfg-picture-request", MFD_CLOEXEC));
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(request.data()), request.size());
    if (!file.valid() || !core::write_fully_at(file.get(), bytes, 0))
        return std::string("kvxcfg: the picture request cannot be handed over: ") + std::strerror(errno) + "\n";
    core::ProgramRun run;
    run.arguments = {program};
    run.environment = core::current_environment();
    run.shared_fds = {file.get()};
    const core::ProgramResult result = core::run_program(run);
    if (result.start_error != 0)
        return "kvxcfg: the pictures are drawn by " + program + ", which does not start: " +
               std::strerror(result.start_error) + "\n";
    // A child that failed silently still has to yield a text, since an empty return means success.
    // A negative status stands for an end by signal.
    if (result.status != 0 && result.errors.empty())
        return "kvxcfg: " + program + " did not draw the picture: " +
               (result.status < 0 ? std::string("a signal ended it")
                                  : "it ended with status " + std::to_string(result.status) + " and said nothing") +
               "\n";
    return result.errors;
}

}  // namespace app
