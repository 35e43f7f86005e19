#include "core/rescue_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/file_descriptor.hpp"

namespace core {

namespace {

constexpr std::string_view rescue_suffix = "KVX.COM.kvxcfg-XXXXXX";

// The temporary directory: $TMPDIR when it is set, else /tmp.
std::string temporary_directory() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

// A word as the shell reads it back: quoted when it holds anything but
// letters, digits and a few safe marks.
std::string shell_word(const std::string& word) {
    const bool plain = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                                "0123456789@%+=:,./_-") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    for (const char ch : word) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return quoted + "'";
}

std::string how_to_apply(const std::string& rescue, const RescueFor& target) {
    if (target.image.empty()) return "copy it over KVX.COM to apply them";
    return "copy it into the image to apply them: mcopy -o -i " + shell_word(target.image) + " " +
           shell_word(rescue) + " " + shell_word("::" + target.path_in_image);
}

// One attempt in `directory`: the path written, or nullopt with errno set.
// A file that could not be written whole is removed again.
std::optional<std::string> write_in(const NewContents& contents, const std::string& directory) {
    std::string name = directory;
    if (name.empty() || name.back() != '/') name.push_back('/');
    name.append(rescue_suffix);
    Fd file(::mkostemp(name.data(), O_CLOEXEC));
    if (!file.valid()) return std::nullopt;
    if (write_contents(file.get(), contents) && ::fsync(file.get()) == 0 && file.close()) return name;
    const int error = errno;
    ::unlink(name.c_str());  // a part of the file would mislead; nothing more can be done if this fails
    errno = error;
    return std::nullopt;
}

}  // namespace

void keep_in_rescue_file(Fault& fault, const NewContents& contents, const std::string& directory,
                         const RescueFor& target) {
    std::vector<std::string> directories{directory};
    if (temporary_directory() != directory) directories.push_back(temporary_directory());
    // Where no directory takes it, each one's reason is told.
    std::vector<FaultLine> failures;
    for (const std::string& where : directories) {
        errno = 0;
        if (const std::optional<std::string> path = write_in(contents, where)) {
            fault.lines.push_back(note_line("your changes are kept in " + *path + "; " + how_to_apply(*path, target)));
            return;
        }
        failures.push_back(reason_line("cannot write a rescue file in", where, errno));
    }
    for (FaultLine& line : failures) fault.lines.push_back(std::move(line));
    fault.lines.push_back(note_line("your changes could not be kept"));
}

}  // namespace core
