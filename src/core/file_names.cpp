#include "core/file_names.hpp"

#include <dirent.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "core/text.hpp"

namespace core {

std::optional<std::string> entry_ignoring_case(const std::string& directory, std::string_view name) {
    const auto close_dir = [](DIR* d) { ::closedir(d); };
    const std::unique_ptr<DIR, decltype(close_dir)> dir(::opendir(directory.c_str()), close_dir);
    if (!dir) return std::nullopt;
    std::optional<std::string> first;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view entry_name = entry->d_name;
        if (same_ignoring_case(entry_name, name) && (!first || entry_name < *first)) first = std::string(entry_name);
    }
    return first;
}

namespace {

// Fills `bytes` from getrandom(2); where it fails, from a mix of the clock
// and the process number, which still differs between two runs.
void random_bytes(std::span<std::uint8_t> bytes) {
    if (::getrandom(bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size())) return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t state = static_cast<std::uint64_t>(now.tv_nsec) ^ static_cast<std::uint64_t>(now.tv_sec) << 20 ^
                          static_cast<std::uint64_t>(::getpid()) << 40;
    for (std::uint8_t& byte : bytes) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        byte = static_cast<std::uint8_t>(state >> 56);
    }
}

}  // namespace

std::string random_characters(std::string_view alphabet, std::size_t length) {
    // Bytes at or above the last whole multiple of the alphabet's size are
    // skipped, so that every character is equally likely.
    const std::size_t limit = 256 - 256 % alphabet.size();
    std::string text;
    std::array<std::uint8_t, 32> bytes{};
    while (text.size() < length) {
        random_bytes(bytes);
        for (const std::uint8_t byte : bytes)
            if (byte < limit && text.size() < length) text.push_back(alphabet[byte % alphabet.size()]);
    }
    return text;
}

}  // namespace core
