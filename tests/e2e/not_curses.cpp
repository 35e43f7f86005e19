// A shared library built under the curses library's soname that has none of
// its entries: kvxcfg run with it first along LD_LIBRARY_PATH loads it and
// finds the entries missing.
extern "C" int kvxtest_not_curses() { return 0; }
