// Test support: the unit tests' own core::before_save_step, linked in place
// of the program's (see core/save_steps.hpp), and how a test sets what it
// does. Only what links this file can make a save fail on purpose.
#pragma once

#include <cerrno>
#include <optional>

#include "core/save_steps.hpp"

namespace kvxtest {

// What happens as a step of a save begins; all none: every step runs.
struct SaveTrial {
    std::optional<core::SaveStep> refused = std::nullopt;        // fails untried with `error`
    int error = EIO;
    std::optional<core::SaveStep> killed = std::nullopt;         // the process ends there (SIGKILL)
    std::optional<core::SaveStep> out_of_memory = std::nullopt;  // throws std::bad_alloc there
};

// Sets the trial of the saves that follow until the handle goes.
class ScopedSaveTrial {
public:
    explicit ScopedSaveTrial(const SaveTrial& trial);
    ScopedSaveTrial(const ScopedSaveTrial&) = delete;
    ScopedSaveTrial& operator=(const ScopedSaveTrial&) = delete;
    ~ScopedSaveTrial();
};

}  // namespace kvxtest
