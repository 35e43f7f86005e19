// kvx-sample: writes a sample KVX.COM (Kalvex's default strings and options
// unless the options say otherwise). Used by the run command and the tests.
//
// Exit status: 0 written, 1 the file could not be written, 2 bad usage.

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sample_file.hpp"

namespace {

constexpr std::string_view usage_text =
    "usage: kvx-sample [options] PATH\n"
    "Writes a sample KVX.COM to PATH (PATH/KVX.COM when PATH is a directory).\n"
    "  --string NAME=HEX    slot NAME (init, line, endp, ALT-0 .. ALT-9) holds these\n"
    "                       bytes, as hex digit pairs (\"/\" and blanks may separate them)\n"
    "  --version MAJOR.MINOR  version bytes (default 2.1)\n"
    "  --modified N         the modified byte (default 0)\n"
    "  --filler N           code bytes between the header and the strings (default 480)\n"
    "  --trailing N         N bytes of code behind the strings (default 0)\n"
    "  --strings-start N    header value in place of the computed one (damaged file)\n"
    "  --strings-end N      header value in place of the computed one (damaged file)\n"
    "  --length NAME=N      slot length in the header in place of the computed one\n"
    "                       (give it after the --string options)\n"
    "  --truncate N         keep only the first N bytes of the file\n"
    "Numbers are decimal, or hexadecimal after 0x.\n";

// Thrown by the parsing helpers for a bad command line; main prints the problem with the usage
// text and returns 2.
struct Usage {
    std::string problem;
};

// Parses the whole text as a number from 0 to max. "0x1F" loses its prefix, which from_chars does
// not accept, and gives 31; a bare "0x" stays decimal and is refused at the x.
std::size_t number(std::string_view text, std::size_t max) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops at the first character that does not fit, so "12k" parses as 12 with end
    // short of the text; overflow shows up in error instead.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > max)
        throw Usage{"not a number from 0 to " + std::to_string(max) + ": " + std::string(text)};
    return value;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns digit pairs into bytes: "1B/5B 41" gives 1B 5B 41. Separators may stand only between
// pairs, so "1/B" is refused, and empty text gives an empty string.
kvxsample::Bytes hex_bytes(std::string_view text) {
    kvxsample::Bytes bytes;
    int high = -1;  // the first digit of a pair, -1 between pairs
    for (char c : text) {
        if (c == '/' || c == ' ') {
            if (high >= 0) throw Usage{"odd number of hex digits: " + std::string(text)};
            continue;
        }
        const int digit = hex_digit(c);
        if (digit < 0) throw Usage{"not a hex digit: " + std::string(1, c)};
        if (high >= 0) {
            // With high 1 and digit 11 this stores 1 * 16 + 11 = 27, or 0x1B.
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        } else {
            high = digit;
        }
    }
    if (high >= 0) throw Usage{"odd number of hex digits: " + std::string(text)};
    // Keeps the size within one byte, so the uint8_t cast under --length cannot cut it.
    if (bytes.size() > 255) throw Usage{"a string holds at most 255 bytes"};
    return bytes;
}

// NAME=VALUE: the slot and the value text.
std::pair<std::size_t, std::string_view> slot_assignment(std::string_view text) {
    // Splits at the first equals sign. The returned value is a view, so the text passed in must
    // outlive it.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) throw Usage{"expected NAME=VALUE: " + std::string(text)};
    const std::optional<std::size_t> slot = kvxsample::slot_named(std::string(text.substr(0, equals)));
    if (!slot) throw Usage{"no such string: " + std::string(text.substr(0, equals))};
    return {*slot, text.substr(equals + 1)};
}

// The two parts are separate numbers, not a fraction: "2.10" gives 2 and 10. A second dot lands in
// the minor part, where number refuses it.
void set_version(kvxsample::SampleContents& sample, std::string_view text) {
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) throw Usage{"expected MAJOR.MINOR: " + std::string(text)};
    sample.version_major = static_cast<std::uint8_t>(number(text.substr(0, dot), 255));
    sample.version_minor = static_cast<std::uint8_t>(number(text.substr(dot + 1), 255));
}

// Fills with a repeatable pattern: 7, 158, 53 (2 * 151 + 7 = 309, less 256) and so on. As 151 is
// odd, 256 bytes pass before it repeats.
kvxsample::Bytes trailing_code(std::size_t size) {
    kvxsample::Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 151 + 7) & 0xFF);
    return bytes;
}

struct Request {
    kvxsample::SampleContents sample;
    std::optional<std::size_t> truncate;
    std::string path;
};

// Applies one option with its value; false when `option` is not one.
bool apply_option(Request& request, std::string_view option, std::string_view value) {
    kvxsample::SampleContents& sample = request.sample;
    if (option == "--string") {
        const auto [slot, hex] = slot_assignment(value);
        sample.strings[slot] = hex_bytes(hex);
    } else if (option == "--version") {
        set_version(sample, value);
    } else if (option == "--modified") {
        sample.modified = static_cast<std::uint8_t>(number(value, 255));
    } else if (option == "--filler") {
        sample.filler_size = number(value, 65535);
    } else if (option == "--trailing") {
        sample.trailing = trailing_code(number(value, 1 << 20));
    } else if (option == "--strings-start") {
        sample.strings_start = static_cast<std::uint16_t>(number(value, 65535));
    } else if (option == "--strings-end") {
        sample.strings_end = static_cast<std::uint16_t>(number(value, 65535));
    } else if (option == "--length") {
        const auto [slot, length] = slot_assignment(value);
        // The first --length copies the sizes of all strings as they are at that moment, then one
        // entry is overridden. A later --string does not update this copy, hence the order the
        // usage text asks for.
        if (!sample.slot_lengths) {
            sample.slot_lengths.emplace();
            for (std::size_t i = 0; i < kvxsample::slot_count; ++i)
                (*sample.slot_lengths)[i] = static_cast<std::uint8_t>(sample.strings[i].size());
        }
        (*sample.slot_lengths)[slot] = static_cast<std::uint8_t>(number(length, 255));
    } else if (option == "--truncate") {
        request.truncate = number(value, 1 << 20);
    } else {
        return false;
    }
    return true;
}

// Options may stand before or after the path. An option takes the next argument as its value even
// when that begins with dashes.
Request parse_arguments(int argc, char** argv) {
    Request request;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A bare "--" is too short to count as an option and is taken as the path, as is an
        // argument with a single dash.
        if (arg.size() > 2 && arg.substr(0, 2) == "--") {
            if (i + 1 >= argc) throw Usage{"missing value after " + std::string(arg)};
            if (!apply_option(request, arg, argv[i + 1])) throw Usage{"unknown option " + std::string(arg)};
            ++i;
        } else if (request.path.empty()) {
            request.path = arg;
        } else {
            throw Usage{"more than one PATH"};
        }
    }
    // An empty argument leaves path empty too, so it ends here as well.
    if (request.path.empty()) throw Usage{"no PATH given"};
    return request;
}

// A path that stat cannot look up, such as a file not yet made, is returned as given.
std::string output_path(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path + "/KVX.COM";
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    // Help is recognised only as the sole argument; beside others, --help is parsed like an option
    // and refused.
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fwrite(usage_text.data(), 1, usage_text.size(), stdout);
        return 0;
    }
    Request request;
    try {
        request = parse_arguments(argc, argv);
    } catch (const Usage& usage) {
        std::fprintf(stderr, "kvx-sample: %s\n", usage.problem.c_str());
        std::fwrite(usage_text.data(), 1, usage_text.size(), stderr);
        return 2;
    }
    try {
        kvxsample::Bytes image = kvxsample::sample_image(request.sample);
        // Only ever shortens: without the size check, resize would pad a smaller image with zeros.
        if (request.truncate && *request.truncate < image.size()) image.resize(*request.truncate);
        kvxsample::write_file(output_path(request.path), image);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "kvx-sample: %s\n", error.what());
        return 1;
    }
    return 0;
}
