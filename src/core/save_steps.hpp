// core/save_steps: the steps of a save into a folder that can fail.
//
// Each step of core/file_replace begins with before_save_step. The program's
// own (core/save_steps.cpp) lets every step run; the unit tests link one of
// their own in its place (tests/support/save_seam.cpp) that makes a chosen
// step fail, or ends the process there, so that every failure and every
// moment of a kill can be tried.
#pragma once

#include <cstdint>

namespace core {

// The steps, in order.
enum class SaveStep : std::uint8_t {
    open, read,                                                 // either way
    create_temp, write_temp, permissions, link, close, rename,  // replacing the file
    allocate, write_in_place,                                   // writing in place
    sync,                                                       // either way
};

// 0: run the step; else the errno the step fails with, untried.
int before_save_step(SaveStep step);

}  // namespace core
