// Fuzz target: the bytes of a KVX.COM, loaded and checked.
//
// Each input is loaded twice: by decode_resident from memory, and by
// load_resident_file from a file of the same bytes (an in-memory file, so no
// disk is touched). Both must agree: the same refusal with its one-line
// message and reason line, or the same header and area. An accepted file must describe an
// area that fits: version 2.1, a whole header, strings_start at 288 or more,
// every slot at most 79 bytes, the slot lengths adding up to the area.
// Any disagreement aborts, which the fuzzer reports as a crash.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "app/fatal.hpp"
#include "core/resident_file.hpp"
#include "core/settings.hpp"
#include "screen/console.hpp"

namespace {

std::string captured_output;
std::string captured_errors;

void check(bool condition) {
    if (!condition) std::abort();
}

void check_accepted(const core::ResidentHeader& header, std::size_t size) {
    check(size >= core::header_size);
    check(header.version_major == 2 && header.version_minor == 1);
    check(header.strings_start >= 288 && header.strings_end >= header.strings_start);
    std::size_t sum = 0;
    for (const std::uint8_t length : header.slot_lengths) {
        check(length <= core::max_string_bytes);
        sum += length;
    }
    check(sum == core::area_length(header) && sum <= core::string_area_size);
}

// Loads `image` through a file; the status the run ended with.
int load_through_file(std::span<const std::uint8_t> image, core::Settings& settings) {
    const int fd = ::memfd_create("KVX.COM", MFD_CLOEXEC);
    check(fd >= 0);
    std::size_t done = 0;
    while (done < image.size()) {
        const ssize_t n = ::write(fd, image.data() + done, image.size() - done);
        check(n > 0);
        done += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    int status = 0;
    if (const auto fault = core::load_resident_file({path, std::nullopt}, settings)) status = app::report_fault(*fault);
    ::close(fd);
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    screen::console_start_headless(
        screen::HeadlessConsole{[] { return std::optional<std::uint16_t>{}; }, &captured_output, &captured_errors, {}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> image(data, size);
    core::ResidentHeader from_memory;
    core::StringArea memory_area{};
    const core::LoadResult result = core::decode_resident(image, from_memory, memory_area);
    if (result.fault == core::LoadFault::none) check_accepted(from_memory, size);

    captured_output.clear();
    captured_errors.clear();
    core::Settings from_file_settings;
    const int status = load_through_file(image, from_file_settings);
    const core::ResidentHeader& from_file = from_file_settings.header;
    const core::StringArea& file_area = from_file_settings.area;
    if (result.fault == core::LoadFault::none) {
        check(status == 0 && captured_output.empty() && captured_errors.empty());
        check(from_file == from_memory && file_area == memory_area);
    } else {
        const std::string message = core::fault_message(result);
        check(status == app::exit_abnormal);
        check(!message.empty() && message.find('\n') == std::string::npos);
        check(captured_output == message + "\n");
        // One line naming the file and why, then the end of the run.
        const std::string ending = "Abnormal program termination\r\n";
        check(captured_errors.starts_with("kvxcfg: /proc/self/fd/") && captured_errors.ends_with(ending));
        check(std::count(captured_errors.begin(), captured_errors.end(), '\n') == 2);
    }

    if (size >= core::header_size) {
        const std::span<const std::uint8_t, core::header_size> bytes(data, core::header_size);
        const core::HeaderBytes again = core::encode_header(core::decode_header(bytes));
        check(std::equal(again.begin(), again.end(), bytes.begin()));
    }
    return 0;
}
