// app/terminate_handler: what std::terminate does in kvxcfg.
//
// An exception that nothing caught, or one thrown where none may leave, ends
// the run with the terminal given back, then the one line "kvxcfg: ended by
// an uncaught exception" (and, for a std::exception, ": " and its what()) on
// standard error, then abort: in place of the C++ runtime's own message.
#pragma once

namespace app {

// Makes that the terminate handler (std::set_terminate); main calls it first.
void install_terminate_handler();

}  // namespace app
