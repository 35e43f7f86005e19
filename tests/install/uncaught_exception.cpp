// Ends by an uncaught exception, linked as kvxcfg is: with its terminate
// handler and the C++ runtime linked in.
#include <stdexcept>

int main() { throw std::runtime_error("out of slots"); }
