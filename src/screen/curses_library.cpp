// screen/curses_library: dlopen() of curses by the soname the build linked
// against (curses_soname.hpp, written by CMake), and dlsym() of each entry.
// dlsym on the library's handle searches its dependencies too, so the
// entries that live in the terminfo library (tigetstr, tiparm, LINES, ...)
// are found the same way.
#include "screen/curses_library.hpp"

#include <dlfcn.h>

#include <array>
#include <bit>

#include "curses_soname.hpp"

namespace screen {

namespace {

// The name of each entry of CursesLibrary, in the order of its members.
constexpr std::array curses_entry_names{
    "newterm", "set_term", "delscreen", "endwin", "isendwin", "raw", "noecho", "nonl", "keypad",
    "typeahead", "set_escdelay", "resize_term",
    "wgetch", "wtimeout", "ungetch", "define_key", "key_defined",
    "has_colors", "start_color", "use_default_colors", "assume_default_colors", "init_pair",
    "setcchar", "mvwadd_wchnstr", "mvwaddnstr", "wmove", "werase", "clearok", "wnoutrefresh", "doupdate",
    "tigetstr", "tiparm",
    "stdscr", "curscr", "LINES", "COLS", "COLORS", "COLOR_PAIRS",
};

using EntryAddresses = std::array<void*, curses_entry_names.size()>;
// The record is nothing but the entries' addresses, one per name.
static_assert(sizeof(CursesLibrary) == sizeof(EntryAddresses));

std::string load_failure(const char* why) {
    return std::string("kvxcfg: cannot load the curses library ") + curses_soname + ": " +
           (why != nullptr ? why : "unknown error");
}

}  // namespace

const CursesLibrary* load_curses(std::string& failure) {
    static CursesLibrary library{};
    static bool loaded = false;
    if (loaded) return &library;
    void* handle = ::dlopen(curses_soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        failure = load_failure(::dlerror());
        return nullptr;
    }
    EntryAddresses addresses{};
    ::dlerror();  // the message of an earlier failure, if any, is not this one's
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        addresses[i] = ::dlsym(handle, curses_entry_names[i]);
        if (addresses[i] == nullptr) {
            failure = load_failure(::dlerror());
            ::dlclose(handle);
            return nullptr;
        }
    }
    library = std::bit_cast<CursesLibrary>(addresses);
    loaded = true;
    return &library;
}

}  // namespace screen
