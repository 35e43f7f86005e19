// The program's own before_save_step, alone in its file so that a test's
// version can take its place at link time (see core/save_steps.hpp).
#include "core/save_steps.hpp"

namespace core {

int before_save_step(SaveStep) { return 0; }

}  // namespace core
