// Ends by an uncaught exception, built as kvxcfg is: the library, the
// terminate handler installed as kvxcfg's main installs it, and the same
// link options (the C++ runtime linked in). With --full-screen the full
// screen is open when the exception leaves main.
#include <stdexcept>
#include <string_view>

#include "app/terminate_handler.hpp"
#include "screen/console.hpp"

int main(int argc, char** argv) {
    app::install_terminate_handler();
    if (argc > 1 && std::string_view(argv[1]) == "--full-screen") screen::console_clear();
    throw std::runtime_error("out of slots");
}
