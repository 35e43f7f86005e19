// notation/printer_codes: the decoder over the family tables
// (notation/printer_code_tables).
//
// One walk over the bytes: a printable byte starts a text run, ESC a command
// of the family's (looked up by the bytes that follow it, then its
// parameters read as its shape says), any other byte a control code. PCL
// escapes follow PCL's own grammar: ESC, a parameterised character, a group
// character, then value and terminator pairs, where a lower-case terminator
// combines the next pair with the same two characters.
#include "notation/printer_codes.hpp"

#include <array>
#include <charconv>
#include <cstdlib>

#include "core/text.hpp"
#include "notation/printer_code_tables.hpp"
#include "notation/printer_string.hpp"

namespace notation {

namespace {

using codes::Choice;
using codes::EscCommand;
using codes::Shape;
using codes::Value;

// Splits printer bytes into pieces, each holding its byte range, a mnemonic, a readable meaning
// and, for recognised commands, the effect to play. One Walk carries the bytes, the family's
// tables and the growing piece list through the handlers. A handler takes the index of its first
// byte, adds its pieces and returns the index just past them, so the pieces cover the string in
// order without gap or overlap. The effect and value are set on the last piece, so adding must
// come first. Bytes that match no table become an unknown piece and the walk goes on behind them.
constexpr std::uint8_t esc = 0x1B;

// 7F is left out on purpose: DEL goes to the control code tables. Bytes from 80 up count as text
// whatever character table or control setting is in force, since the walk keeps no printer state.
bool printable(std::uint8_t byte) { return (byte >= 0x20 && byte < 0x7F) || byte >= 0x80; }

// "#" in `meaning` replaced by `value` (the first "#" only).
std::string fill(std::string_view meaning, std::string_view value) {
    // Only the first mark is replaced, so a meaning with two values is filled by two nested calls,
    // the inner one taking the left mark. A meaning without a mark comes back unchanged.
    const std::size_t mark = meaning.find('#');
    if (mark == std::string_view::npos) return std::string(meaning);
    return std::string(meaning.substr(0, mark)) + std::string(value) + std::string(meaning.substr(mark + 1));
}

// "#" in `meaning` replaced by a number of bytes: "1 byte", "2 bytes".
std::string fill_count(std::string_view meaning, std::size_t count) {
    // For a count of 1 the search for "bytes" starts where the mark stood, so an earlier "bytes"
    // in the meaning stays as it is. "# bytes of data" with 1 first becomes "1 bytes of data",
    // then the "s" four characters into the word is erased. Without a mark the search starts at
    // npos and finds nothing.
    std::string text = fill(meaning, std::to_string(count));
    const std::size_t word = count == 1 ? text.find("bytes", meaning.find('#')) : std::string::npos;
    if (word != std::string::npos) text.erase(word + 4, 1);
    return text;
}

// How a byte after ESC is named in a mnemonic: the character, SP for a blank,
// or the name of a control code.
std::string byte_name(std::uint8_t byte) {
    // The blank needs its own name because mnemonics are joined with blanks and a bare one would
    // vanish. Bytes that are neither visible ASCII nor a named control code fall through to hex.
    if (byte == ' ') return "SP";
    if (byte > 0x20 && byte < 0x7F) return std::string(1, static_cast<char>(byte));
    if (const std::string_view name = codes::ascii_control_name(byte); !name.empty()) return std::string(name);
    return format_byte_hex(byte);
}

// An empty result means that the value is not listed; callers then show "value n" in place of a
// choice.
std::string_view choice_text(std::span<const Choice> choices, int value) {
    for (const Choice& choice : choices)
        if (choice.value == value) return choice.text;
    return {};
}

// Values other than 0 and 1 are shown as they came, so 2 gives "value 2" and is not passed off as
// "on".
std::string on_off(int value) { return value == 0 ? "off" : value == 1 ? "on" : "value " + std::to_string(value); }

// ---- the walk ---------------------------------------------------------------

struct Walk {
    // A view, not a copy: the caller's bytes must outlive the walk. The pieces own their text as
    // strings.
    std::span<const std::uint8_t> bytes;
    Family family = Family::ascii;
    const codes::FamilyCodes* codes = nullptr;
    std::vector<Piece> pieces;

    std::size_t size() const { return bytes.size(); }
    // Takes an end index, one past the last byte, and stores a count. The reference returned is
    // good only until the next add, which may move the vector's storage.
    Piece& add(std::size_t first, std::size_t end, PieceKind kind, std::string mnemonic, std::string meaning) {
        return pieces.emplace_back(Piece{first, end - first, kind, std::move(mnemonic), std::move(meaning)});
    }
    // The last piece plays `play` with `value` (its amount when none is given).
    void plays(const codes::Play& play, double value) {
        // Writes to the last piece, so it must come after the add for the same command and before
        // another one. With no piece yet, back() would be undefined.
        pieces.back().play = play;
        pieces.back().value = value;
    }
    std::string unknown() const { return "unknown to " + std::string(family_key(family)); }
    // The rest of the string, from `first` on, cut off inside a sequence.
    std::size_t cut_off(std::size_t first, std::string mnemonic) {
        // Returning the size ends the main loop, so a cut-off sequence is the last piece of the
        // result.
        add(first, size(), PieceKind::incomplete, std::move(mnemonic), "incomplete");
        return size();
    }
};

std::size_t text_run(Walk& walk, std::size_t pos) {
    // The caller has already found the byte at pos printable, so the run holds at least one byte
    // and the walk moves on.
    std::size_t end = pos;
    while (end < walk.size() && printable(walk.bytes[end])) ++end;
    walk.add(pos, end, PieceKind::text, "text",
             std::string(reinterpret_cast<const char*>(walk.bytes.data() + pos), end - pos));
    return end;
}

std::size_t control_code(Walk& walk, std::size_t pos) {
    const std::uint8_t byte = walk.bytes[pos];
    // The family's own table is searched first, so its entry for a byte overrides the shared one.
    for (const auto table : {walk.codes->controls, walk.codes->shared_controls})
        for (const codes::ControlCode& code : table)
            if (code.byte == byte) {
                walk.add(pos, pos + 1, PieceKind::control, std::string(code.mnemonic), std::string(code.meaning));
                walk.plays(code.play, code.play.amount);
                return pos + 1;
            }
    // The byte keeps its ASCII name even though the family has no meaning for it. One byte is
    // consumed, so decoding resumes with the next.
    walk.add(pos, pos + 1, PieceKind::unknown, std::string(codes::ascii_control_name(byte)), walk.unknown());
    return pos + 1;
}

// ---- ESC commands of the table families -------------------------------------

// A parameter byte's value, and how the mnemonic shows it.
int parameter(const EscCommand& command, std::uint8_t byte, std::string& mnemonic) {
    // With last_digit '1', the byte 31 hex counts as 1 and is shown as '1' in quotes, while the
    // byte 01 also counts as 1 but is shown bare. The quotes keep the two forms apart in the
    // mnemonic. A last_digit of 0 turns the digit form off.
    if (command.last_digit != 0 && byte >= '0' && byte <= static_cast<std::uint8_t>(command.last_digit)) {
        mnemonic += " '" + std::string(1, static_cast<char>(byte)) + "'";
        return byte - '0';
    }
    mnemonic += " " + std::to_string(byte);
    return byte;
}

// The meaning with the value of a one-byte parameter filled in.
std::string one_value(const EscCommand& command, int value) {
    switch (command.value) {
    case Value::number: return fill(command.meaning, std::to_string(value));
    case Value::less_one:
        // The value is n - 1 for n from 1 on: 00 stands for no distance or place.
        if (value == 0) return fill(command.meaning, "?") + " (00 is no value: n counts from 1)";
        return fill(command.meaning, std::to_string(value - 1));
    case Value::on_off: return fill(command.meaning, on_off(value));
    case Value::odd_on_off: return fill(command.meaning, value % 2 ? "on" : "off");
    case Value::hex_byte: return fill(command.meaning, format_byte_hex(static_cast<std::uint8_t>(value)));
    case Value::choice: {
        // A value missing from the choices still gets a meaning, such as "value 7", so the command
        // stays recognised.
        const std::string_view text = choice_text(command.choices, value);
        return fill(command.meaning, text.empty() ? "value " + std::to_string(value) : std::string(text));
    }
    case Value::bits: {
        // Bit 0 chooses between two pitches, so its clear state needs a name of its own: 0 gives
        // "10 cpi". With bits 0 and 3 set, value 9 lists the first and fourth names. Bits beyond
        // the names in the table are not shown.
        std::string names = value & 1 ? "" : "10 cpi";
        const auto bit_names = codes::master_select_bits();
        for (std::size_t bit = 0; bit < bit_names.size(); ++bit)
            if (value & (1 << bit)) names += (names.empty() ? "" : ", ") + std::string(bit_names[bit]);
        return fill(command.meaning, names);
    }
    // These kinds take nothing from a single parameter byte; the meaning is returned as it stands
    // below.
    case Value::fixed:
    case Value::list:
    case Value::count: break;
    }
    return std::string(command.meaning);
}

// The first command of `table` named by the bytes from `pos` on; `partial`
// set when the string ends inside the name of one.
const EscCommand* find_command(std::span<const EscCommand> table, std::span<const std::uint8_t> rest, bool& partial) {
    for (const EscCommand& command : table) {
        const std::string_view key = command.key;
        // Only the bytes that both sides have are compared, so a key longer than the rest of the
        // string can still be seen as begun.
        const std::size_t shared = std::min(key.size(), rest.size());
        bool same = true;
        for (std::size_t i = 0; i < shared; ++i) same = same && rest[i] == static_cast<std::uint8_t>(key[i]);
        if (!same) continue;
        // A whole match wins at once, even if an earlier entry has set partial; the caller looks
        // at partial only when no command is found. For the key 0D 50, a string ending after 0D
        // sets partial, while 0D 51 does not match at all.
        if (rest.size() >= key.size()) return &command;
        partial = true;
    }
    return nullptr;
}

// ESC ( t 03 00 d1 d2 d3: which registered table goes to table d1.
std::string table_assignment(std::span<const std::uint8_t> args) {
    // Needs three argument bytes; the caller checks the length first. With 1 9 9 and no such
    // registered table, the text is "registered table 9 9 to character table 1".
    std::string name;
    for (const codes::RegisteredTable& table : codes::registered_tables())
        if (table.d2 == args[1] && table.d3 == args[2]) name = table.name;
    if (name.empty()) name = "registered table " + std::to_string(args[1]) + " " + std::to_string(args[2]);
    return name + " to character table " + std::to_string(args[0]);
}

// What the table an ESC ( t assigns prints.
codes::CharTable registered_table(std::uint8_t d2, std::uint8_t d3) {
    for (const codes::RegisteredTable& table : codes::registered_tables())
        if (table.d2 == d2 && table.d3 == d3) return table.table;
    // A table not listed here counts as one the page model does not hold.
    return codes::CharTable::other;
}

codes::Play sub_play(const Walk& walk, std::uint8_t sub) {
    // A byte without an entry gives a default Play, whose effect is none.
    for (const codes::SubCommand& known : walk.codes->subcommands)
        if (known.byte == sub) return known.play;
    return {};
}

// ESC ( c nL nH and ESC [ c n1 n2 with what follows them.
std::size_t length_prefixed(Walk& walk, std::size_t pos, const EscCommand& command, std::size_t p,
                            std::string mnemonic) {
    // p is at most the string's size, because the whole key has matched, so the subtraction cannot
    // wrap. Three bytes are needed: the command byte and the two length bytes.
    if (walk.size() - p < 3) return walk.cut_off(pos, mnemonic);
    const std::uint8_t sub = walk.bytes[p];
    // Low byte first: 44 1 means 44 + 256 = 300 bytes. The two length bytes reach at most 65535.
    const std::size_t length = walk.bytes[p + 1] + 256u * walk.bytes[p + 2];
    mnemonic +=
        " " + byte_name(sub) + " " + std::to_string(walk.bytes[p + 1]) + " " + std::to_string(walk.bytes[p + 2]);
    const std::size_t end = p + 3 + length;
    // The range check must come before the subspan below, which has no check of its own. An end
    // equal to the size is a complete command.
    if (end > walk.size()) return walk.cut_off(pos, mnemonic);
    std::string_view meaning;
    for (const codes::SubCommand& known : walk.codes->subcommands)
        if (known.byte == sub) meaning = known.meaning;
    const std::span<const std::uint8_t> args = walk.bytes.subspan(p + 3, length);
    if (command.shape == Shape::extended) {
        for (const std::uint8_t arg : args) mnemonic += " " + std::to_string(arg);
        // Of the extended forms only t with exactly three arguments is worked out. The length test
        // also guards args[0] to args[2] below. Other forms become unknown pieces, but their
        // length is honoured, so their arguments are not decoded as text.
        if (meaning.empty() || sub != 't' || length != 3) {
            walk.add(pos, end, PieceKind::unknown, mnemonic, walk.unknown());
            return end;
        }
        walk.add(pos, end, PieceKind::command, mnemonic, fill(meaning, table_assignment(args)));
        walk.plays(sub_play(walk, sub), args[0]);
        // value carries the character table's number and value2 the CharTable that it is to print
        // from, as an int.
        walk.pieces.back().value2 = static_cast<int>(registered_table(args[1], args[2]));
        return end;
    }
    if (meaning.empty()) {
        walk.add(pos, end, PieceKind::unknown, mnemonic, walk.unknown());
        return end;
    }
    // A bracketed form shows only how many data bytes it has; the data is skipped and the count is
    // also the piece's value.
    walk.add(pos, end, PieceKind::command, mnemonic, fill_count(meaning, length));
    walk.plays(sub_play(walk, sub), static_cast<double>(length));
    return end;
}

// The parameters of `command`, from `p` on.
std::size_t parameters(Walk& walk, std::size_t pos, const EscCommand& command, std::size_t p, std::string mnemonic) {
    const std::size_t left = walk.size() - p;
    // Closes the command after count parameter bytes. It moves the mnemonic away, so every
    // parameter must be written to it before the call; value2 or a changed effect is set on the
    // piece afterwards.
    const auto take = [&](std::size_t count, std::string meaning, double value) {
        walk.add(pos, p + count, PieceKind::command, std::move(mnemonic), std::move(meaning));
        walk.plays(command.play, value);
        return p + count;
    };
    switch (command.shape) {
    // With no parameter the value comes from the table entry's amount, as for a code that turns a
    // mode on.
    case Shape::none: return take(0, std::string(command.meaning), command.play.amount);
    case Shape::one: {
        if (left < 1) return walk.cut_off(pos, mnemonic);
        const int value = parameter(command, walk.bytes[p], mnemonic);
        // The played value is lowered by one just as the shown one is: a parameter of 5 is shown
        // and played as 4.
        return take(1, one_value(command, value), command.value == Value::less_one ? value - 1 : value);
    }
    case Shape::two: {
        if (left < 2) return walk.cut_off(pos, mnemonic);
        // Two separate statements fix the order, since each call appends to the mnemonic.
        const int first = parameter(command, walk.bytes[p], mnemonic);
        const int second = parameter(command, walk.bytes[p + 1], mnemonic);
        // The inner fill takes the first mark and leaves the second for the other value. It
        // inserts only digits, so it cannot bring in a new mark.
        const std::size_t end = take(2, fill(fill(command.meaning, std::to_string(first)), std::to_string(second)), first);
        walk.pieces.back().value2 = second;
        return end;
    }
    case Shape::three:
        if (left < 3) return walk.cut_off(pos, mnemonic);
        for (std::size_t i = 0; i < 3; ++i) parameter(command, walk.bytes[p + i], mnemonic);
        return take(3, std::string(command.meaning), command.play.amount);
    case Shape::page_length: {
        if (left < 1) return walk.cut_off(pos, mnemonic);
        // A first byte other than 00 is the length in lines. 00 announces a second byte in inches:
        // 0 11 gives 11 inches, and 0 at the string's end is cut off.
        if (walk.bytes[p] != 0) {
            const int lines = parameter(command, walk.bytes[p], mnemonic);
            return take(1, one_value(command, lines), lines);
        }
        mnemonic += " 0";
        if (left < 2) return walk.cut_off(pos, mnemonic);
        const int inches = parameter(command, walk.bytes[p + 1], mnemonic);
        const std::size_t end = take(2, fill(command.other_meaning, std::to_string(inches)), inches);
        // The table entry holds one effect for both forms, so the copy in the piece is changed
        // here; the table itself stays as it was.
        walk.pieces.back().play.effect = codes::Effect::page_length_inches;  // the 00 form counts inches
        return end;
    }
    case Shape::nul_list: {
        std::string values;
        // The closing 00 appears in the mnemonic and is consumed, but is left out of the meaning:
        // 8 16 0 gives "8 16", and a lone 0 gives "none". If no 00 comes, the loop runs to the
        // string's end and the command is cut off.
        for (std::size_t i = 0; i < left; ++i) {
            parameter(command, walk.bytes[p + i], mnemonic);
            if (walk.bytes[p + i] == 0)
                return take(i + 1, fill(command.meaning, values.empty() ? "none" : values), command.play.amount);
            values += (values.empty() ? "" : " ") + std::to_string(walk.bytes[p + i]);
        }
        return walk.cut_off(pos, mnemonic);
    }
    case Shape::counted: {
        if (left < 2) return walk.cut_off(pos, mnemonic);
        const std::size_t length = walk.bytes[p] + 256u * walk.bytes[p + 1];
        mnemonic += " " + std::to_string(walk.bytes[p]) + " " + std::to_string(walk.bytes[p + 1]);
        // Two bytes are known to be there, so left - 2 cannot wrap. The data must be complete, and
        // none of it goes into the mnemonic.
        if (left - 2 < length) return walk.cut_off(pos, mnemonic);
        return take(2 + length, fill_count(command.meaning, length), static_cast<double>(length));
    }
    case Shape::extended:
    case Shape::bracketed: return length_prefixed(walk, pos, command, p, std::move(mnemonic));
    case Shape::rest_data:
        // The header is only a minimum. When it is there, the rest of the string is swallowed, and
        // the count shown includes the header bytes.
        if (left < command.header) return walk.cut_off(pos, mnemonic);
        return take(left, fill_count(std::string(command.meaning) + ", # bytes not decoded", left),
                    static_cast<double>(left));
    }
    // Each Shape returns inside the switch; this line covers a value outside the enumeration.
    return take(0, std::string(command.meaning), command.play.amount);
}

std::size_t table_escape(Walk& walk, std::size_t pos) {
    // Holds at least one byte, because escape has already dealt with an ESC that ends the string.
    // The reads of rest[0] below rely on that.
    const std::span<const std::uint8_t> rest = walk.bytes.subspan(pos + 1);
    bool partial = false;
    const EscCommand* command = find_command(walk.codes->escapes, rest, partial);
    // The family's own commands go first and so override those of the related family. partial is
    // kept from the first search, so a command begun in either table is reported as cut off.
    if (!command) command = find_command(walk.codes->shared, rest, partial);
    if (!command) {
        if (partial) return walk.cut_off(pos, "ESC " + byte_name(rest[0]));
        // The byte after ESC is consumed with it. Its parameters, if it has some, cannot be known
        // and are decoded as ordinary bytes.
        walk.add(pos, pos + 2, PieceKind::unknown, "ESC " + byte_name(rest[0]), walk.unknown());
        return pos + 2;
    }
    std::string mnemonic = "ESC";
    for (const char ch : command->key) mnemonic += " " + byte_name(static_cast<std::uint8_t>(ch));
    return parameters(walk, pos, *command, pos + 1 + command->key.size(), std::move(mnemonic));
}

// ---- PCL --------------------------------------------------------------------

bool in_range(std::uint8_t byte, std::uint8_t low, std::uint8_t high) { return byte >= low && byte <= high; }

// A parameter byte that ends a value: 60-7E combines, 40-5E ends the sequence.
bool is_terminator(std::uint8_t byte) { return in_range(byte, 0x40, 0x5E) || in_range(byte, 0x60, 0x7E); }

// The end of the value field from `p` on: an optional sign, digits and a
// decimal point.
std::size_t value_end(std::span<const std::uint8_t> bytes, std::size_t p) {
    // An empty field returns p itself, which callers use to tell that there was no value. The
    // characters are only collected, not checked as a number, so more than one decimal point is
    // accepted.
    if (p < bytes.size() && (bytes[p] == '+' || bytes[p] == '-')) ++p;
    while (p < bytes.size() && (in_range(bytes[p], '0', '9') || bytes[p] == '.')) ++p;
    return p;
}

std::string text_of(std::span<const std::uint8_t> bytes, std::size_t first, std::size_t end) {
    return std::string(reinterpret_cast<const char*>(bytes.data() + first), end - first);
}

// The whole number a value field stands for; an empty one is 0.
int whole_number(std::string_view value) {
    // from_chars takes no leading plus sign, so it is stepped over, while a minus is read. Reading
    // stops at the decimal point: "+12.5" gives 12. A field without digits, or a number too large
    // for int, leaves 0.
    int number = 0;
    const char* first = value.data() + (!value.empty() && value.front() == '+');
    std::from_chars(first, value.data() + value.size(), number);
    return number;
}

// The number a value field stands for, its decimals kept (16.67 cpi); an empty one is 0.
double decimal_value(std::string_view value) {
    // strtod needs text ended by a null character, which a string_view does not promise, hence the
    // copy.
    const std::string text(value);
    return text.empty() ? 0.0 : std::strtod(text.c_str(), nullptr);
}

std::string pcl_meaning(const codes::PclCommand& command, std::string_view value, std::size_t data) {
    // Numbers are shown as they were sent, sign and decimals kept, so "+3" stays "+3"; an empty
    // field shows the 0 it stands for.
    const std::string shown = value.empty() ? "0" : std::string(value);
    switch (command.value) {
    case Value::fixed: return std::string(command.meaning);
    case Value::on_off: return fill(command.meaning, on_off(whole_number(value)));
    case Value::choice: {
        const std::string_view text = choice_text(command.choices, whole_number(value));
        return fill(command.meaning, text.empty() ? "value " + shown : std::string(text));
    }
    // Shows the byte count the caller worked out, not the field's own text, so a negative count
    // appears as 0.
    case Value::count: return fill_count(command.meaning, data);
    default: return fill(command.meaning, shown);
    }
}

const codes::PclCommand* find_pcl(char parameterised, char group, char terminator) {
    // The terminator must already be in upper case, the form the table holds.
    for (const codes::PclCommand& command : codes::pcl_commands())
        if (command.parameterised == parameterised && command.group == group && command.terminator == terminator)
            return &command;
    return nullptr;
}

// ESC ( ID or ESC ) ID: a symbol set.
std::size_t symbol_set(Walk& walk, std::size_t pos) {
    const char which = static_cast<char>(walk.bytes[pos + 1]);
    // For ESC (10U the field covers "10" and end is at "U", which belongs to the set's id, so the
    // id below runs to end + 1.
    const std::size_t end = value_end(walk.bytes, pos + 2);
    std::string mnemonic = "ESC " + text_of(walk.bytes, pos + 1, end);
    if (end == walk.size()) return walk.cut_off(pos, mnemonic);
    // Only an upper-case terminator makes a symbol set. Otherwise just ESC and the bracket become
    // an unknown piece, and the digits are decoded again as text.
    if (!in_range(walk.bytes[end], 0x40, 0x5E)) {
        walk.add(pos, pos + 2, PieceKind::unknown, "ESC " + std::string(1, which), walk.unknown());
        return pos + 2;
    }
    const std::string id = text_of(walk.bytes, pos + 2, end + 1);
    mnemonic += static_cast<char>(walk.bytes[end]);
    const std::string set = std::string(which == ')' ? "secondary symbol set " : "symbol set ") + id;
    for (const codes::SymbolSet& known : codes::pcl_symbol_sets())
        if (known.id == id) {
            walk.add(pos, end + 1, PieceKind::command, mnemonic, set + ", " + std::string(known.name));
            // The secondary set prints only after a shift the families here do not send.
            if (which == '(') walk.plays(codes::Play{codes::Effect::symbol_set}, static_cast<double>(known.table));
            return end + 1;
        }
    // A well-formed set that is not in the list is still consumed whole and keeps its id in the
    // meaning.
    walk.add(pos, end + 1, PieceKind::unknown, mnemonic, set + ", " + walk.unknown());
    return end + 1;
}

// ESC, a parameterised character, a group character and value-terminator
// pairs: one piece a pair, the first with the three bytes before it.
std::size_t parameterised(Walk& walk, std::size_t pos) {
    const char which = static_cast<char>(walk.bytes[pos + 1]);
    if (pos + 2 == walk.size()) return walk.cut_off(pos, "ESC " + std::string(1, which));
    const std::uint8_t group = walk.bytes[pos + 2];
    // Without a group character there is no sequence to follow, so only two bytes are taken and
    // this byte is decoded afresh.
    if (!in_range(group, 0x60, 0x7E)) {
        walk.add(pos, pos + 2, PieceKind::unknown, "ESC " + std::string(1, which), walk.unknown());
        return pos + 2;
    }
    const std::string prefix = "ESC " + std::string(1, which) + static_cast<char>(group);
    // first is where the next piece starts, p where its value starts. They differ only in the
    // first round, where the piece also takes ESC and the two characters after it. For ESC &l6d1O
    // the first piece covers ESC &l6d and the second 1O, shown as ESC &l6D and ESC &l1O.
    std::size_t first = pos, p = pos + 3;
    for (;;) {
        const std::size_t end = value_end(walk.bytes, p);
        const std::string value = text_of(walk.bytes, p, end);
        const bool ended = end == walk.size();
        // end equals first only from the second round on, with an empty value. A piece made here
        // would hold no bytes, so the pair before it is marked instead; that pair exists because a
        // round has already added it.
        if (end == first && (ended || !is_terminator(walk.bytes[end]))) {
            // No pair follows a combining terminator: the string's end cuts the
            // sequence off, or a byte that no pair begins with breaks it.
            Piece& last = walk.pieces.back();
            last.kind = ended ? PieceKind::incomplete : PieceKind::unknown;
            last.meaning += ended ? ", incomplete" : ", then " + walk.unknown();
            return end;
        }
        if (ended) return walk.cut_off(first, prefix + value);
        const std::uint8_t terminator = walk.bytes[end];
        const bool combined = in_range(terminator, 0x60, 0x7E);
        if (!is_terminator(terminator)) {
            walk.add(first, end, PieceKind::unknown, prefix + value, walk.unknown());
            return end;
        }
        // Lower-case terminators lie 20 hex above their table form: 64, "d", becomes 44, "D".
        const char upper = static_cast<char>(combined ? terminator - 0x20 : terminator);
        const std::string mnemonic = prefix + value + upper;
        const codes::PclCommand* command = find_pcl(which, static_cast<char>(group), upper);
        std::size_t next = end + 1;
        // An unknown pair does not end the sequence: after a combining terminator the pairs behind
        // it are still read with the same prefix.
        if (!command) {
            walk.add(first, next, PieceKind::unknown, mnemonic, walk.unknown());
        } else {
            // A negative count is raised to 0 before the cast, since as an unsigned number it
            // would be huge.
            const std::size_t data = command->data ? static_cast<std::size_t>(std::max(whole_number(value), 0)) : 0;
            if (walk.size() - next < data) return walk.cut_off(first, mnemonic);
            // Data bytes belong to the piece, and a combined pair starts only behind them, so
            // binary data is never read as values or terminators.
            next += data;
            walk.add(first, next, PieceKind::command, mnemonic, pcl_meaning(*command, value, data));
            // For a data command the value is the number of bytes that follow; for others the
            // field's number with its decimals.
            walk.plays(command->play, command->data ? static_cast<double>(data) : decimal_value(value));
        }
        if (!combined) return next;
        // The next pair has no prefix bytes of its own, so its piece and its value start at the
        // same byte.
        first = p = next;
    }
}

std::size_t pcl_escape(Walk& walk, std::size_t pos) {
    const std::uint8_t next = walk.bytes[pos + 1];
    // A digit after the bracket marks a symbol set. This test must come before the next one,
    // because both brackets also lie in 21-2F and would be taken as parameterised sequences.
    if ((next == '(' || next == ')') && pos + 2 < walk.size() && in_range(walk.bytes[pos + 2], '0', '9'))
        return symbol_set(walk, pos);
    if (in_range(next, 0x21, 0x2F)) return parameterised(walk, pos);
    if (in_range(next, 0x30, 0x7E))
        for (const EscCommand& command : walk.codes->escapes)
            if (command.key.front() == static_cast<char>(next)) {
                walk.add(pos, pos + 2, PieceKind::command, "ESC " + byte_name(next), std::string(command.meaning));
                walk.plays(command.play, command.play.amount);
                return pos + 2;
            }
    walk.add(pos, pos + 2, PieceKind::unknown, "ESC " + byte_name(next), walk.unknown());
    return pos + 2;
}

std::size_t escape(Walk& walk, std::size_t pos) {
    // The handlers below read the byte after ESC without a check, so an ESC at the string's end
    // has to be caught here.
    if (pos + 1 == walk.size()) return walk.cut_off(pos, "ESC");
    return walk.codes->pcl ? pcl_escape(walk, pos) : table_escape(walk, pos);
}

}  // namespace

std::vector<Piece> decode_printer_string(std::span<const std::uint8_t> bytes, Family family) {
    Walk walk{bytes, family, &codes::family_codes(family), {}};
    std::size_t pos = 0;
    // Each handler returns an index beyond the one it was given, which is what brings the loop to
    // its end. An empty string gives no pieces.
    while (pos < bytes.size()) {
        const std::uint8_t byte = bytes[pos];
        if (printable(byte)) {
            pos = text_run(walk, pos);
        } else if (byte == esc && family != Family::ascii) {
            pos = escape(walk, pos);
        } else {
            // In the ascii family ESC comes here too and is handled as a single control code,
            // since that family has no commands to look up.
            pos = control_code(walk, pos);
        }
    }
    // A member of a local object is not moved by a plain return, so without the move the whole
    // vector would be copied.
    return std::move(walk.pieces);
}

std::string piece_hex(std::span<const std::uint8_t> bytes, const Piece& piece) {
    std::string text;
    // bytes must be the string the piece was decoded from: first and count index into it
    // unchecked.
    for (std::size_t i = piece.first; i < piece.first + piece.count; ++i)
        text += (text.empty() ? "" : " ") + format_byte_hex(bytes[i]);
    return text;
}

}  // namespace notation
