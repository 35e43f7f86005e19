#include "screen/line_editor.hpp"

namespace screen {

bool insert_mode() { return true; }
void set_insert_mode(bool) {}
std::string edit_line(std::string text, int, int) { return text; }
void delete_char(std::string&, std::size_t) {}
void insert_char(std::string&, std::size_t, char) {}

}  // namespace screen
