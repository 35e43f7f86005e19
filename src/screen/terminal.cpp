#include "screen/terminal.hpp"

namespace screen::terminal {

bool open() { return false; }
void present(const Grid&) {}
std::optional<std::uint16_t> read_key() { return std::nullopt; }
void close(const Grid&, int) {}

}  // namespace screen::terminal
