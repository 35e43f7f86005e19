// notation/definition_file: the loader, in three layers.
//
// read_definition_line cuts the file into reads of at most 99 characters;
// apply_definition_line handles one line and returns what is wrong with it;
// apply_definition_file refuses a program file, runs the lines of a file and
// turns a fault into the rows of its report. The run shows them on the
// terminal as the shell left it (no frame is drawn yet), in the order they
// stand here.
#include "notation/definition_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/file_names.hpp"
#include "core/resident_layout.hpp"
#include "core/text.hpp"
#include "notation/printer_string.hpp"
#include "notation/setting_names.hpp"

namespace notation {

namespace {

constexpr char ctrl_z = 26;
constexpr std::string_view unknown_hint = "Only INIT, LINE, ENDP, and ALT-0 through ALT-9 are valid definitions.";

// ---- names ------------------------------------------------------------------

// The name as typed, with ".KVX" when it holds no period anywhere.
std::string with_extension(std::string_view typed) {
    std::string name(typed);
    if (name.find('.') == std::string::npos) name += ".KVX";
    return name;
}

// ---- opening ------------------------------------------------------------------

core::Fd open_named_file(std::string& path);

// The file that `typed` names with ".KVX" added, when it is there and the
// name got no extension only because a folder of its path holds a period.
std::optional<std::string> name_with_extension(std::string_view typed) {
    const std::size_t slash = typed.rfind('/');
    if (slash == std::string_view::npos || typed.find('.', slash) != std::string_view::npos) return std::nullopt;
    if (typed.substr(0, slash).find('.') == std::string_view::npos) return std::nullopt;
    std::string path = std::string(typed) + ".KVX";
    if (!open_named_file(path).valid()) return std::nullopt;
    return path;
}

// Opens `path` for reading; a directory counts as a file that cannot be opened.
// errno tells why an open failed.
//
// The open does not wait: a FIFO that no program has open for writing is
// opened at once and reads as an empty file, where a plain open would wait
// for a writer with KVX.COM locked. Reads then wait as usual, for a writer
// that is there.
core::Fd open_for_reading(const std::string& path) {
    core::Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    if (file.valid() && ::fstat(file.get(), &status) == 0 && S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return core::Fd{};
    }
    if (file.valid()) {
        const int flags = ::fcntl(file.get(), F_GETFL);
        if (flags == -1 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) == -1) return core::Fd{};
    }
    return file;
}

// A name in the same directory as `path` that differs from its last part
// only in letter case: the first in byte order, so the upper-case form when
// it is there.
std::optional<std::string> case_variant(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = path.substr(directory.size());
    if (base.empty()) return std::nullopt;

    const std::optional<std::string> name = core::entry_ignoring_case(directory.empty() ? "." : directory, base);
    if (!name) return std::nullopt;
    return directory + *name;
}

// The file under the name as typed (with its extension), else a case
// variant of it; `path` becomes the name it was opened under.
core::Fd open_named_file(std::string& path) {
    core::Fd file = open_for_reading(path);
    if (file.valid() || errno != ENOENT) return file;
    if (const auto variant = case_variant(path)) {
        file = open_for_reading(*variant);
        if (file.valid()) path = *variant;
    }
    return file;
}

// ---- reading lines --------------------------------------------------------------

// The block holds `n` bytes from buffer[0] on: those before a byte 26, which ends the file.
void take_block(LineReader& reader, std::size_t n) {
    reader.pos = 0;
    reader.filled = n;
    if (const void* z = std::memchr(reader.buffer.data(), ctrl_z, n)) {
        reader.filled = static_cast<std::size_t>(static_cast<const char*>(z) - reader.buffer.data());
        reader.ended = true;
    }
}

// The end of the file, or a failed read (n < 0): no more reads.
void end_reads(LineReader& reader, std::ptrdiff_t n) {
    reader.ended = true;
    reader.failed = n < 0;
    reader.error_number = n < 0 ? errno : 0;
}

// The next block into the buffer, once the last one is used up. False at the
// end of the file (or of its bytes before a byte 26) and when the read fails.
bool read_block(LineReader& reader) {
    take_block(reader, 0);
    if (reader.ended) return false;
    const std::ptrdiff_t n = reader.read(reader.buffer);
    if (n <= 0) {
        end_reads(reader, n);
        return false;
    }
    take_block(reader, static_cast<std::size_t>(n));
    return true;
}

// Appends `bytes` to the reader's line behind its first `kept` characters,
// without their carriage returns; the line's length after it.
std::size_t keep_without_cr(LineReader& reader, std::size_t kept, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t cr = std::min(bytes.find('\r'), bytes.size());
        std::memcpy(reader.line.data() + kept, bytes.data(), cr);
        kept += cr;
        bytes.remove_prefix(std::min(cr + 1, bytes.size()));
    }
    return kept;
}

// One read into the reader's line: the block's bytes up to a line feed or
// until 99 characters are kept, carriage returns dropped, blocks read as
// they are used up.
ReadStatus take_line(LineReader& reader) {
    std::size_t kept = 0;
    for (;;) {
        if (reader.pos == reader.filled) {
            if (read_block(reader)) continue;
            if (reader.failed) return ReadStatus::failed;
            if (kept == 0) return ReadStatus::end;
            break;
        }
        // No more bytes than characters still to keep: a carriage return
        // among them keeps none, and the loop goes on for the rest.
        const char* const start = reader.buffer.data() + reader.pos;
        const std::size_t window = std::min(max_line_read - kept, reader.filled - reader.pos);
        const void* const lf = std::memchr(start, '\n', window);
        const std::size_t taken = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : window;
        kept = keep_without_cr(reader, kept, {start, taken});
        reader.pos += taken;
        if (lf) {
            ++reader.pos;
            reader.line_fed = true;
            break;
        }
        if (kept == max_line_read) break;
    }
    reader.text = {reader.line.data(), kept};
    return ReadStatus::line;
}

// Reads the file's first bytes into the empty reader, as many as a program
// file is judged by (fewer only when the file is shorter, or a read fails):
// the reads go on from them. Their number, a byte 26 among them included.
std::size_t read_first_bytes(LineReader& reader) {
    std::size_t raw = 0;
    while (raw < program_check_bytes) {
        const std::ptrdiff_t n = reader.read(std::span(reader.buffer).subspan(raw));
        if (n <= 0) {
            end_reads(reader, n);
            break;
        }
        raw += static_cast<std::size_t>(n);
    }
    take_block(reader, raw);
    return raw;
}

// ---- recognising names ------------------------------------------------------

// The slot that a definition name names, or the fault of the name.
struct NameResult {
    std::optional<core::StringSlot> slot;
    Reason fault = Reason::unknown_definition;
};

// The option (not a string) of that name, in any case.
const NamedSetting* find_option(std::string_view name) {
    const NamedSetting* setting = find_setting(name);
    return setting && setting->kind != SettingKind::string ? setting : nullptr;
}

// The name's key: the line's first four characters, when it has four.
bool starts_with_key(std::string_view line, std::string_view key) {
    return line.size() >= key.size() && core::same_ignoring_case(line.substr(0, key.size()), key);
}

NameResult recognise_name(std::string_view line) {
    if (starts_with_key(line, "ALT-")) {
        const char digit = line.size() > 4 ? line[4] : '\0';
        if (digit < '0' || digit > '9') return {std::nullopt, Reason::invalid_alternate};
        return {core::alt_slot(digit - '0')};
    }
    constexpr struct {
        std::string_view key;
        core::StringSlot slot;
    } names[] = {
        {"INIT", core::StringSlot::init},
        {"LINE", core::StringSlot::line},
        {"ENDP", core::StringSlot::endp},
    };
    for (const auto& name : names)
        if (starts_with_key(line, name.key)) return {name.slot};
    return {};
}

// ---- reports ------------------------------------------------------------------

// The row under the hint of an unknown name: the options, valid names too.
std::string option_names_row() {
    std::string names;
    for (const NamedSetting& setting : named_settings())
        if (setting.kind != SettingKind::string) names += (names.empty() ? "" : ", ") + std::string(setting.name);
    return "The options are valid names too: " + names + ".";
}

// The last row of a report: "<reason> in line <number>.".
core::FaultLine line_row(std::string_view reason, int line_number) {
    return {core::Stream::output, std::string(reason) + " in line " + std::to_string(line_number) + ".\n"};
}

core::FaultLine row(std::string_view text) { return {core::Stream::output, std::string(text) + "\n"}; }

}  // namespace

std::string_view reason_text(Reason reason) {
    switch (reason) {
    case Reason::missing_equal_sign: return "Missing equal sign";
    case Reason::parse_error: return "Parse error";
    case Reason::invalid_alternate: return "Invalid ALTernate code";
    case Reason::unknown_definition: return "Unknown definition";
    case Reason::definition_too_long: return "Definition too long";
    case Reason::invalid_option_value: return "Invalid value";
    }
    return "";
}

std::vector<core::FaultLine> line_rows(const LineFault& fault, std::string_view line) {
    std::vector<core::FaultLine> rows;
    switch (fault.reason) {
    case Reason::parse_error:
        // The value text, then the caret under its offending character.
        rows.push_back(row(line.substr(line.find('=') + 1)));
        rows.push_back(row(std::string(fault.column, ' ') + "^"));
        rows.back().caret = true;
        break;
    case Reason::unknown_definition:
        rows.push_back(row(line));
        rows.push_back(row(unknown_hint));
        rows.push_back(row(option_names_row()));
        break;
    case Reason::invalid_option_value:
        // The line, then what the option takes.
        rows.push_back(row(line));
        if (fault.option) rows.push_back(row(std::string(fault.option->name) + " takes " + what_it_takes(*fault.option)));
        break;
    default: rows.push_back(row(line)); break;
    }
    return rows;
}

core::Fault line_fault(const LineFault& fault, std::string_view line, std::string path) {
    core::Fault report{core::FaultKind::definitions_line, line_rows(fault, line), std::move(path), 0};
    report.lines.push_back(line_row(reason_text(fault.reason), fault.line));
    return report;
}

namespace {

// The last value of each slot that the lines of a file name, kept until the
// file has ended well: a later line of the same name replaces an earlier one,
// so each slot is stored once, and a file with a fault leaves the settings as
// they were.
struct SlotValue {
    bool named = false;
    core::CountedString value;
    std::uint8_t text_size = 0;
    std::array<char, core::max_string_bytes> text;  // the value text, text_size characters
};
struct LastValues {
    std::array<SlotValue, core::slot_count> slots;
    std::array<std::optional<int>, setting_count> options;  // by setting_index
    core::CountedString unnamed;  // the value of a line that names no slot, parsed for its report
};

bool skipped(std::string_view line) { return line.empty() || line.front() == '*'; }

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string_view right_trimmed(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// The first family and title lines among the comments.
void keep_tags(std::string_view comment, DefinitionTags& tags) {
    if (tags.family.empty())
        if (std::optional<std::string> family = definition_tag(comment, "family")) tags.family = std::move(*family);
    if (tags.title.empty())
        if (std::optional<std::string> title = definition_tag(comment, "title")) tags.title = std::move(*title);
}

// Checks a line that is neither empty nor a comment, in the order of its
// reports: the equal sign; then an option's name and its value; else the
// value, then the string's name (a line with both wrong reports the value).
// A good line becomes its option's or slot's last value. The value is parsed
// in the slot's place: after a fault none of `last` is stored.
std::optional<LineFault> keep_definition(std::string_view line, int line_number, LastValues& last) {
    const std::size_t equal_sign = static_cast<std::size_t>(std::ranges::find(line, '=') - line.begin());
    if (equal_sign == line.size()) return LineFault{line_number, Reason::missing_equal_sign, 0};
    // No option's name begins as a string's does, so only a name that is no
    // string's can be an option's.
    const NameResult name = recognise_name(line);
    if (!name.slot && name.fault == Reason::unknown_definition) {
        // Blanks may stand around the equal sign and the value, as in a
        // string's line: help = yes.
        if (const NamedSetting* option = find_option(right_trimmed(line.substr(0, equal_sign)))) {
            const std::optional<int> value = read_option_value(*option, trimmed(line.substr(equal_sign + 1)));
            if (!value) return LineFault{line_number, Reason::invalid_option_value, 0, option};
            last.options[setting_index(*option)] = *value;
            return std::nullopt;
        }
    }

    const std::string_view value_text = line.substr(equal_sign + 1);
    if (value_text.size() > core::max_string_bytes) return LineFault{line_number, Reason::definition_too_long, 0};
    SlotValue* const kept = name.slot ? &last.slots[core::slot_index(*name.slot)] : nullptr;
    if (const ParseResult parsed = parse_printer_string(value_text, kept ? kept->value : last.unnamed); !parsed.ok)
        return LineFault{line_number, Reason::parse_error, parsed.error_position};
    if (!kept) return LineFault{line_number, name.fault, 0};

    kept->named = true;
    kept->text_size = static_cast<std::uint8_t>(value_text.size());
    std::memcpy(kept->text.data(), value_text.data(), value_text.size());
    return std::nullopt;
}

// A file that is a program, not text: one that the load of KVX.COM would
// accept, or one that holds a NUL byte in its first bytes on a line that is
// no comment (as the loader reads those bytes into lines).
bool program_file(std::span<const char> first) {
    first = first.first(std::min(first.size(), program_check_bytes));
    const std::span<const std::uint8_t> image(reinterpret_cast<const std::uint8_t*>(first.data()), first.size());
    core::ResidentHeader header;
    core::StringArea area{};
    if (core::decode_resident(image, header, area).fault == core::LoadFault::none) return true;

    const auto lines = std::make_unique<LineReader>();
    lines->read = [&first](std::span<char> into) {
        const std::size_t n = std::min(into.size(), first.size());
        std::memcpy(into.data(), first.data(), n);
        first = first.subspan(n);
        return static_cast<std::ptrdiff_t>(n);
    };
    while (read_definition_line(*lines) == ReadStatus::line)
        if (!skipped(lines->text) && lines->text.find('\0') != std::string_view::npos) return true;
    return false;
}

void store_last_values(const LastValues& last, core::Settings& settings) {
    for (const NamedSetting& setting : named_settings())
        if (const std::optional<int> value = last.options[setting_index(setting)])
            store_option(setting, *value, settings.header);
    for (std::size_t index = 0; index < core::slot_count; ++index) {
        const SlotValue& kept = last.slots[index];
        if (kept.named)
            core::store_slot(settings, core::slot_at(index), kept.value, std::string_view(kept.text.data(), kept.text_size));
    }
}

}  // namespace

std::optional<LineFault> apply_definition_line(std::string_view line, int line_number, core::Settings& settings) {
    if (skipped(line)) return std::nullopt;
    LastValues last;
    if (const auto fault = keep_definition(line, line_number, last)) return fault;
    store_last_values(last, settings);
    return std::nullopt;
}

ReadStatus read_definition_line(LineReader& reader) {
    reader.line_fed = false;
    return take_line(reader);
}

std::optional<core::Fault> apply_definition_file(std::string_view shown_name, std::string_view path,
                                                 LineReader& reader, core::Settings& settings, DefinitionTags& tags) {
    if (program_file({reader.buffer.data(), read_first_bytes(reader)})) {
        const std::string name(path);
        return core::Fault{core::FaultKind::definitions_program,
                           {core::note_line(name + " is a program file, not a definition file (to edit it: kvxcfg -f " +
                                            name + ")")},
                           name, 0};
    }
    LastValues last;
    int line_number = 0;
    for (;;) {
        const ReadStatus status = read_definition_line(reader);
        if (status == ReadStatus::end) {
            store_last_values(last, settings);
            return std::nullopt;
        }
        if (status == ReadStatus::failed) {
            return core::Fault{core::FaultKind::definitions_unreadable,
                               {line_row("Unable to read " + std::string(shown_name), line_number + 1)},
                               std::string(shown_name), reader.error_number};
        }
        ++line_number;
        const std::string_view line = reader.text;
        if (skipped(line)) {
            if (!line.empty()) keep_tags(line, tags);
            continue;
        }
        if (const auto fault = keep_definition(line, line_number, last))
            return line_fault(*fault, line, std::string(shown_name));
    }
}

std::optional<core::Fault> open_definition_file(std::string_view name, DefinitionFile& opened) {
    opened.path = with_extension(name);
    opened.shown_name = core::upper_case(opened.path);
    opened.file = open_named_file(opened.path);
    if (opened.file.valid()) return std::nullopt;
    const int error_number = errno;
    core::Fault fault{core::FaultKind::definitions_unopened, {row("Unable to open " + opened.shown_name)},
                      opened.path, error_number};
    if (const std::optional<std::string> meant = name_with_extension(name))
        fault.lines.push_back(core::note_line("no .KVX was added because a folder in the path has a period: did you mean " +
                                              *meant + "?"));
    return fault;
}

void read_from_file(LineReader& reader, int fd) {
    reader.read = [fd](std::span<char> into) { return core::read_some(fd, into); };
}

std::string reading_row(std::string_view shown_name) { return "Reading " + std::string(shown_name); }

std::optional<core::Fault> apply_definition_file(DefinitionFile& opened, core::Settings& settings) {
    LineReader reader;
    read_from_file(reader, opened.file.get());
    return apply_definition_file(opened.shown_name, opened.path, reader, settings, opened.tags);
}

std::optional<std::string> definition_tag(std::string_view line, std::string_view name) {
    if (line.empty() || line.front() != '*') return std::nullopt;
    const std::string_view rest = trimmed(line.substr(1));
    if (rest.size() <= name.size() || !core::same_ignoring_case(rest.substr(0, name.size()), name) ||
        rest[name.size()] != ':')
        return std::nullopt;
    return std::string(trimmed(rest.substr(name.size() + 1)));
}

}  // namespace notation
