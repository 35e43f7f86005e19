/*
 * Holds one process-wide trial, which the step hook consults to kill the process, throw or return
 * an error number.
 */
#include "support/save_seam.hpp"

#include <signal.h>

#include <new>

namespace kvxtest {

namespace {

SaveTrial& current_trial() {
    static SaveTrial trial;
    return trial;
}

}  // namespace

ScopedSaveTrial::ScopedSaveTrial(const SaveTrial& trial) { current_trial() = trial; }

// Clears the trial instead of restoring an earlier one, so nested handles do not stack.
ScopedSaveTrial::~ScopedSaveTrial() { current_trial() = {}; }

}  // namespace kvxtest

namespace core {

int before_save_step(SaveStep step) {
    const kvxtest::SaveTrial& trial = kvxtest::current_trial();
    if (trial.killed == step) ::raise(SIGKILL);
    if (trial.out_of_memory == step) throw std::bad_alloc();
    return trial.refused == step ? trial.error : 0;
}

}  // namespace core
