// The curses library as the full screen loads it: each entry of the record
// is the library's own entry of that name (the record and the table of names
// that fills it must keep the same order; the compiler cannot tell).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <bit>
#include <string>

#include "screen/curses_library.hpp"

namespace {

// Brings function pointers and pointers to variables to one type for comparing; static_cast does
// not turn a function pointer into void*. std::bit_cast compiles only for an entry as large as a
// pointer.
template <typename Entry>
const void* address(Entry entry) { return std::bit_cast<const void*>(entry); }

TEST(CursesLibrary, EachEntryIsTheLibrarysOwnOfItsName) {
    std::string failure;
    const screen::CursesLibrary* curses = screen::load_curses(failure);
    ASSERT_NE(curses, nullptr) << failure;
    EXPECT_EQ(screen::load_curses(failure), curses) << "a second load gives the same entries";
    // The library that the entries came from, as the dynamic loader holds it.
    Dl_info info{};
    // dladdr returns 0 on failure; otherwise dli_fname names the file that holds the address of
    // newterm.
    ASSERT_NE(::dladdr(address(curses->newterm), &info), 0);
    // RTLD_NOLOAD yields a handle only if the library is already loaded, so no second copy with
    // other addresses can come in. The handle is one more reference, given back by dlclose at the
    // end.
    void* library = ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << info.dli_fname;
    // For variables such as LINES and stdscr, dlsym gives the variable's address, so the record
    // has to hold pointers to them and not their values.
    const struct { const void* entry; const char* name; } cases[] = {
        {address(curses->newterm), "newterm"}, {address(curses->set_term), "set_term"},
        {address(curses->delscreen), "delscreen"}, {address(curses->endwin), "endwin"},
        {address(curses->isendwin), "isendwin"}, {address(curses->raw), "raw"},
        {address(curses->noecho), "noecho"}, {address(curses->nonl), "nonl"},
        {address(curses->keypad), "keypad"}, {address(curses->typeahead), "typeahead"},
        {address(curses->set_escdelay), "set_escdelay"}, {address(curses->resize_term), "resize_term"},
        {address(curses->wgetch), "wgetch"}, {address(curses->wtimeout), "wtimeout"},
        {address(curses->ungetch), "ungetch"}, {address(curses->define_key), "define_key"},
        {address(curses->key_defined), "key_defined"}, {address(curses->has_colors), "has_colors"},
        {address(curses->start_color), "start_color"}, {address(curses->use_default_colors), "use_default_colors"},
        {address(curses->assume_default_colors), "assume_default_colors"}, {address(curses->init_pair), "init_pair"},
        {address(curses->setcchar), "setcchar"}, {address(curses->mvwadd_wchnstr), "mvwadd_wchnstr"},
        {address(curses->mvwaddnstr), "mvwaddnstr"}, {address(curses->wmove), "wmove"},
        {address(curses->werase), "werase"}, {address(curses->clearok), "clearok"},
        {address(curses->wnoutrefresh), "wnoutrefresh"}, {address(curses->doupdate), "doupdate"},
        {address(curses->tigetstr), "tigetstr"}, {address(curses->tiparm), "tiparm"},
        {address(curses->stdscr), "stdscr"}, {address(curses->curscr), "curscr"},
        {address(curses->LINES), "LINES"}, {address(curses->COLS), "COLS"},
        {address(curses->COLORS), "COLORS"}, {address(curses->COLOR_PAIRS), "COLOR_PAIRS"},
    };
    // Weighs the rows against the size of the record: with pointers of 8 bytes, 38 rows demand a
    // record of 304 bytes. A field added without a row here stops the build.
    static_assert(sizeof(cases) / sizeof(cases[0]) * sizeof(void*) == sizeof(screen::CursesLibrary),
                  "every entry is checked");
    for (const auto& c : cases) EXPECT_EQ(c.entry, ::dlsym(library, c.name)) << c.name;
    ::dlclose(library);
}

}  // namespace
