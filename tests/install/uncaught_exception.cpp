// Ends by an uncaught exception, linked as kvxcfg is: with its terminate
// handler and the C++ runtime linked in. With --full-screen the full screen
// is open when the exception leaves main.
#include <stdexcept>
#include <string_view>

#include "screen/console.hpp"

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "--full-screen") screen::console_clear();
    throw std::runtime_error("out of slots");
}
