/*
 * Passes the arguments after the program's name to app::main_procedure and exits with its result.
 */
#include <string_view>
#include <vector>

#include "app/program.hpp"
#include "app/terminate_handler.hpp"

int main(int argc, char** argv) {
    app::install_terminate_handler();
    // With argc 0 there is no name to skip, so both ends are argv and the list is empty.
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return app::main_procedure(args);
}
