// notation/definition_file: the loader, in three layers.
//
// read_definition_line cuts the file into reads of at most 99 characters;
// apply_definition_line handles one line and returns what is wrong with it;
// apply_definition_file runs the lines of a file and turns a fault into the
// rows of its report. The run shows them on the terminal as the shell left
// it (no frame is drawn yet), in the order they stand here.
#include "notation/definition_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "core/file_names.hpp"
#include "core/text.hpp"
#include "notation/printer_string.hpp"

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

// Opens `path` for reading; a directory counts as a file that cannot be opened.
// errno tells why an open failed.
core::Fd open_for_reading(const std::string& path) {
    core::Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    if (file.valid() && ::fstat(file.get(), &status) == 0 && S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return core::Fd{};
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

// The file under the name as typed (with its extension), else a case variant of it.
core::Fd open_named_file(const std::string& path) {
    core::Fd file = open_for_reading(path);
    if (file.valid() || errno != ENOENT) return file;
    if (const auto variant = case_variant(path)) return open_for_reading(*variant);
    return file;
}

std::ptrdiff_t read_retrying(int fd, std::span<char> into) {
    for (;;) {
        const ssize_t n = ::read(fd, into.data(), into.size());
        if (n >= 0 || errno != EINTR) return n;
    }
}

// ---- reading lines --------------------------------------------------------------

// The first carriage return of the block from `from` on, else the block's end.
std::size_t find_cr(const LineReader& reader, std::size_t from) {
    const void* cr = std::memchr(reader.buffer.data() + from, '\r', reader.filled - from);
    return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - reader.buffer.data()) : reader.filled;
}

// The next block, read behind the characters of the read in progress (moved
// to the front: fewer than 99). ReadStatus::line when bytes came.
ReadStatus read_block(LineReader& reader) {
    if (reader.ended) return ReadStatus::end;
    char* const data = reader.buffer.data();
    const std::size_t kept = reader.line_end - reader.line_start;
    std::memmove(data, data + reader.line_start, kept);
    reader.line_start = 0;
    reader.line_end = reader.pos = reader.filled = reader.next_cr = kept;
    const std::ptrdiff_t n = reader.read(std::span(reader.buffer).subspan(kept));
    if (n < 0) return ReadStatus::failed;
    if (n == 0) {
        reader.ended = true;
        return ReadStatus::end;
    }
    reader.filled = kept + static_cast<std::size_t>(n);
    if (const void* z = std::memchr(data + kept, ctrl_z, reader.filled - kept)) {
        reader.filled = static_cast<std::size_t>(static_cast<const char*>(z) - data);
        reader.ended = true;
    }
    reader.next_cr = find_cr(reader, kept);
    return ReadStatus::line;
}

// The offset of the first carriage return or line feed in [data, data + n),
// else n: one scan where two searches of memchr would each stop at one byte.
std::size_t find_line_break(const char* data, std::size_t n) {
#if defined(__SSE2__)
    constexpr std::size_t chunk = sizeof(__m128i);
    if (n >= chunk) {
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        // Bit k set: byte i + k is a carriage return or a line feed.
        const auto breaks_at = [&](std::size_t i) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            return static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
        };
        std::size_t i = 0;
        for (; i + chunk <= n; i += chunk)
            if (const unsigned found = breaks_at(i)) return i + static_cast<std::size_t>(std::countr_zero(found));
        if (i == n) return n;
        // The last bytes, in a chunk that ends at n and overlaps the bytes already seen.
        const std::size_t last = n - chunk;
        const unsigned found = breaks_at(last) >> (i - last);
        return found ? i + static_cast<std::size_t>(std::countr_zero(found)) : n;
    }
#endif
    for (std::size_t i = 0; i < n; ++i)
        if (data[i] == '\r' || data[i] == '\n') return i;
    return n;
}

// Most reads, in one step: a whole line in the block that ends in LF or in
// CR LF, or 99 characters of a longer line, with no other carriage return.
// False, with nothing taken, for any other read. Only the CR of a CR LF is
// passed over, so a carriage return found before (next_cr) stays the first
// from pos on unless it lies behind pos now.
bool take_whole_line(LineReader& reader) {
    char* const data = reader.buffer.data();
    const std::size_t limit = std::min(max_line_read, reader.filled - reader.pos);
    const std::size_t at = reader.pos + find_line_break(data + reader.pos, limit);
    if (at == reader.pos + limit) {
        if (limit < max_line_read) return false;
        reader.pos = reader.line_end = at;
        return true;
    }
    // The line's end is not written into the block: a store there, just
    // behind the next line's scan, made a CR LF line a fifth slower.
    const bool cr_lf = data[at] == '\r';
    if (cr_lf && (at + 1 == reader.filled || data[at + 1] != '\n')) return false;
    reader.line_end = at;
    reader.pos = at + (cr_lf ? 2 : 1);
    reader.line_fed = true;
    return true;
}

// The next read into buffer[line_start, line_end): runs of bytes up to a
// carriage return, a line feed, the 99th character or the block's end, each
// found with memchr. A run behind a dropped carriage return moves down to
// close the gap; every other byte stays where it was read.
ReadStatus next_read(LineReader& reader) {
    reader.line_start = reader.line_end = reader.pos;
    reader.line_fed = false;
    if (take_whole_line(reader)) return ReadStatus::line;
    if (reader.next_cr < reader.pos) reader.next_cr = find_cr(reader, reader.pos);
    for (;;) {
        const std::size_t kept = reader.line_end - reader.line_start;
        if (kept == max_line_read) return ReadStatus::line;
        if (reader.pos == reader.filled) {
            const ReadStatus status = read_block(reader);
            if (status == ReadStatus::line) continue;
            if (status == ReadStatus::failed) return status;
            return kept > 0 ? ReadStatus::line : ReadStatus::end;
        }
        if (reader.pos == reader.next_cr) {
            reader.next_cr = find_cr(reader, ++reader.pos);
            continue;
        }
        const char* const start = reader.buffer.data() + reader.pos;
        const std::size_t room = std::min(max_line_read - kept, reader.next_cr - reader.pos);
        const void* lf = std::memchr(start, '\n', room);
        const std::size_t n = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1 : room;
        if (reader.line_end != reader.pos) std::memmove(reader.buffer.data() + reader.line_end, start, n);
        reader.pos += n;
        if (lf) {
            reader.line_end += n - 1;
            reader.line_fed = true;
            return ReadStatus::line;
        }
        reader.line_end += n;
    }
}

// The characters of the last read, without its line feed; valid until the next.
std::string_view read_text(const LineReader& reader) {
    return {reader.buffer.data() + reader.line_start, reader.line_end - reader.line_start};
}

// ---- recognising names ------------------------------------------------------

// The slot that a definition name names, or the fault of the name.
struct NameResult {
    std::optional<core::StringSlot> slot;
    Reason fault = Reason::unknown_definition;
};

// The first four characters, packed for one comparison with a name's; a text
// shorter than every name packs as 0, which no name holds.
constexpr std::uint32_t packed_key(std::string_view text) {
    if (text.size() < 4) return 0;
    const auto byte = [text](std::size_t i) { return std::uint32_t{static_cast<std::uint8_t>(text[i])}; };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// A key with its letters folded to upper case, compared with a name's in upper
// case: clearing bit 5 of a byte gives a letter from A to Z only for that
// letter and its small form, so only the name's letters are folded (the
// hyphen of "ALT-" is not: it would match a carriage return).
constexpr std::uint32_t fold_letters = 0xDFDFDFDF;
constexpr std::uint32_t fold_alt = 0xDFDFDFFF;

NameResult recognise_name(std::string_view line) {
    const std::uint32_t key = packed_key(line);
    if ((key & fold_alt) == packed_key("ALT-")) {
        const char digit = line.size() > 4 ? line[4] : '\0';
        if (digit < '0' || digit > '9') return {std::nullopt, Reason::invalid_alternate};
        return {core::alt_slot(digit - '0')};
    }
    constexpr struct {
        std::uint32_t key;
        core::StringSlot slot;
    } names[] = {
        {packed_key("INIT"), core::StringSlot::init},
        {packed_key("LINE"), core::StringSlot::line},
        {packed_key("ENDP"), core::StringSlot::endp},
    };
    for (const auto& name : names)
        if ((key & fold_letters) == name.key) return {name.slot};
    return {};
}

// ---- reports ------------------------------------------------------------------
//
// A report ends the load: its rows are built once a run at most, so they are
// kept out of the loader's way (compiled for size, away from the line loop).

// The last row of a report: "<reason> in line <number>.".
[[gnu::cold]] core::FaultLine line_row(std::string_view reason, int line_number) {
    return {core::Stream::output, std::string(reason) + " in line " + std::to_string(line_number) + ".\n"};
}

[[gnu::cold]] core::FaultLine row(std::string_view text) { return {core::Stream::output, std::string(text) + "\n"}; }

// A row that holds the file's name as typed.
core::FaultLine with_name(core::FaultLine line) {
    line.has_name = true;
    return line;
}

}  // namespace

std::string_view reason_text(Reason reason) {
    switch (reason) {
    case Reason::missing_equal_sign: return "Missing equal sign";
    case Reason::parse_error: return "Parse error";
    case Reason::invalid_alternate: return "Invalid ALTernate code";
    case Reason::unknown_definition: return "Unknown definition";
    case Reason::definition_too_long: return "Definition too long";
    }
    return "";
}

[[gnu::cold]] std::vector<core::FaultLine> line_rows(const LineFault& fault, std::string_view line) {
    std::vector<core::FaultLine> rows;
    switch (fault.reason) {
    case Reason::parse_error:
        // The value text, then the caret under its offending character.
        rows.push_back(row(line.substr(line.find('=') + 1)));
        rows.push_back(row(std::string(fault.column, ' ') + "^"));
        break;
    case Reason::unknown_definition:
        rows.push_back(row(line));
        rows.push_back(row(unknown_hint));
        break;
    default: rows.push_back(row(line)); break;
    }
    return rows;
}

[[gnu::cold]] core::Fault line_fault(const LineFault& fault, std::string_view line, std::string path) {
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
    core::CountedString unnamed;  // the value of a line that names no slot, parsed for its report
};

bool skipped(std::string_view line) { return line.empty() || line.front() == '*'; }

// Checks a line that is neither empty nor a comment, in the order of its
// reports: the equal sign, the value, then the name (a line with both wrong
// reports the value). A good line becomes its slot's last value. The value is
// parsed in the slot's place: after a fault none of `last` is stored.
std::optional<LineFault> keep_definition(std::string_view line, int line_number, LastValues& last) {
    // A plain scan: the sign stands a few characters in, nearer than a call of memchr gets.
    const std::size_t equal_sign = static_cast<std::size_t>(std::ranges::find(line, '=') - line.begin());
    if (equal_sign == line.size()) return LineFault{line_number, Reason::missing_equal_sign, 0};

    const std::string_view value_text = line.substr(equal_sign + 1);
    if (value_text.size() > core::max_string_bytes) return LineFault{line_number, Reason::definition_too_long, 0};
    const NameResult name = recognise_name(line);
    SlotValue* const kept = name.slot ? &last.slots[core::slot_index(*name.slot)] : nullptr;
    if (const ParseResult parsed = parse_printer_string(value_text, kept ? kept->value : last.unnamed); !parsed.ok)
        return LineFault{line_number, Reason::parse_error, parsed.error_position};
    if (!kept) return LineFault{line_number, name.fault, 0};

    kept->named = true;
    kept->text_size = static_cast<std::uint8_t>(value_text.size());
    std::memcpy(kept->text.data(), value_text.data(), value_text.size());
    return std::nullopt;
}

void store_last_values(const LastValues& last, core::Settings& settings) {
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

ReadStatus read_definition_line(LineReader& reader, std::string& line) {
    const ReadStatus status = next_read(reader);
    if (status == ReadStatus::line) {
        line.assign(read_text(reader));
        if (reader.line_fed) line += '\n';
    } else {
        line.clear();
    }
    return status;
}

std::optional<core::Fault> apply_definition_file(std::string_view shown_name, LineReader& reader,
                                                 core::Settings& settings) {
    LastValues last;
    int line_number = 0;
    for (;;) {
        const ReadStatus status = next_read(reader);
        if (status == ReadStatus::end) {
            store_last_values(last, settings);
            return std::nullopt;
        }
        if (status == ReadStatus::failed) {
            const int error_number = errno;
            return core::Fault{core::FaultKind::definitions_unreadable,
                               {with_name(line_row("Unable to read " + std::string(shown_name), line_number + 1))},
                               std::string(shown_name), error_number};
        }
        ++line_number;
        const std::string_view line = read_text(reader);
        if (skipped(line)) continue;
        if (const auto fault = keep_definition(line, line_number, last))
            return line_fault(*fault, line, std::string(shown_name));
    }
}

std::optional<core::Fault> open_definition_file(std::string_view name, DefinitionFile& opened) {
    const std::string path = with_extension(name);
    opened.shown_name = core::upper_case(path);
    opened.file = open_named_file(path);
    if (opened.file.valid()) return std::nullopt;
    const int error_number = errno;
    return core::Fault{core::FaultKind::definitions_unopened, {with_name(row("Unable to open " + opened.shown_name))}, path,
                       error_number};
}

std::string reading_row(std::string_view shown_name) { return "\nReading " + std::string(shown_name) + "\n"; }

std::optional<core::Fault> apply_definition_file(DefinitionFile& opened, core::Settings& settings) {
    LineReader reader;
    reader.read = [fd = opened.file.get()](std::span<char> into) { return read_retrying(fd, into); };
    return apply_definition_file(opened.shown_name, reader, settings);
}

}  // namespace notation
