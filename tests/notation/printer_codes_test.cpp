/*
 * Pins down how notation::decode_printer_string cuts printer bytes into pieces and names them, for
 * the same bytes under different families. The decoder tests are tables of family, bytes and
 * expected lines: check hands each row to decoded, which turns the pieces into one string, tests
 * on the way that they fit together, and returns the string for comparison. Mnemonic, meaning,
 * piece borders and piece kind are therefore all held by one literal, and a changed wording in the
 * decoder fails here too. The last test leaves the decoder out and covers the lookup of families
 * by key.
 */
#include "notation/printer_codes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using notation::Family;
using Bytes = std::vector<std::uint8_t>;

// The pieces as lines "HEX | MNEMONIC | MEANING", a kind that is not a
// command or control code in front: "text", "unknown", "incomplete".
std::string decoded(const Bytes& bytes, Family family) {
    std::string lines;
    // Offset where the next piece has to begin. A gap, an overlap or a swapped order shows up as a
    // mismatch with piece.first.
    std::size_t next = 0;
    for (const notation::Piece& piece : notation::decode_printer_string(bytes, family)) {
        EXPECT_EQ(piece.first, next) << "pieces must cover every byte once, in order";
        // A piece of zero bytes would leave next where it was and so slip through the check above.
        EXPECT_GT(piece.count, 0u);
        next = piece.first + piece.count;
        switch (piece.kind) {
        case notation::PieceKind::text: lines += "text "; break;
        case notation::PieceKind::unknown: lines += "unknown "; break;
        case notation::PieceKind::incomplete: lines += "incomplete "; break;
        // These two kinds get no word in front, so their lines begin with the hex bytes. A table
        // row without a prefix thus also asserts that the bytes were recognized.
        case notation::PieceKind::control:
        case notation::PieceKind::command: break;
        }
        // A piece holds only its position and count, so the hex digits are taken from the input.
        // For text the meaning is the raw bytes themselves: C9 CD BB ends in \xC9\xCD\xBB, not in
        // an escaped form.
        lines += notation::piece_hex(bytes, piece) + " | " + piece.mnemonic + " | " + piece.meaning + "\n";
    }
    // Finds bytes dropped at the end, which the loop cannot see. With empty input the loop does
    // not run, next stays 0 and the result is an empty string.
    EXPECT_EQ(next, bytes.size());
    return lines;
}

// For PCL sequences, which read better as characters. A literal passed here ends at its first 00,
// so bytes holding a NUL need a brace list. A \x escape also takes in every hex digit that follows
// it: 1B before an E cannot be written in one literal as \x1BE, while \x1B& is fine.
Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// One table row. The expected string holds a line for every piece, each closed by a newline, so a
// piece too many or too few fails as surely as a wrong text.
struct Case {
    Family family;
    Bytes bytes;
    std::string pieces;
};

// Uses EXPECT, not ASSERT, so one failing row does not hide those after it. The family key goes
// into the message because the same bytes stand in several rows and the strings alone may not tell
// which row failed.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(decoded(c.bytes, c.family), c.pieces) << "family " << notation::family_key(c.family);
}

// The family decides how many bytes a command takes, not just its wording. 1B 57 takes a parameter
// on IBM, so 00 belongs to the command; on Diablo it takes none, and the 41 behind it becomes
// text. A wrong count would shift every piece that follows, which is why several rows carry an
// extra byte.
TEST(PrinterCodes, TheSameBytesMeanWhatTheirFamilySays) {
    // In the expected mnemonics the byte after ESC appears as its character and the parameters in
    // decimal, while the hex column keeps the bytes: 1B 33 18 gives ESC 3 24. That value then goes
    // into the meaning with the family's own unit, 24/216 inch for escp and 24/180 for escp2.
    check({
        {Family::escp, {0x12}, "12 | DC2 | cancel condensed\n"},
        {Family::ibm, {0x12}, "12 | DC2 | 10 cpi (cancels condensed)\n"},
        {Family::pcl, {0x12}, "unknown 12 | DC2 | unknown to pcl\n"},
        {Family::ascii, {0x12}, "12 | DC2 | device control 2\n"},
        {Family::escp, {0x1B, 0x30}, "1B 30 | ESC 0 | line spacing 1/8 inch\n"},
        {Family::diablo, {0x1B, 0x30}, "1B 30 | ESC 0 | right margin at the current position\n"},
        {Family::escp, {0x1B, 0x32}, "1B 32 | ESC 2 | line spacing 1/6 inch\n"},
        {Family::ibm, {0x1B, 0x32}, "1B 32 | ESC 2 | line spacing stored by ESC A (1/6 inch if none)\n"},
        {Family::diablo, {0x1B, 0x32}, "1B 32 | ESC 2 | clear all tab stops\n"},
        {Family::escp, {0x1B, 0x33, 0x18}, "1B 33 18 | ESC 3 24 | line spacing 24/216 inch\n"},
        {Family::escp2, {0x1B, 0x33, 0x18}, "1B 33 18 | ESC 3 24 | line spacing 24/180 inch\n"},
        {Family::ibm, {0x1B, 0x33, 0x18}, "1B 33 18 | ESC 3 24 | line spacing 24/216 inch\n"},
        {Family::escp, {0x1B, 0x41, 0x0C}, "1B 41 0C | ESC A 12 | line spacing 12/72 inch\n"},
        {Family::escp2, {0x1B, 0x41, 0x0C}, "1B 41 0C | ESC A 12 | line spacing 12/60 inch\n"},
        {Family::ibm, {0x1B, 0x41, 0x0C}, "1B 41 0C | ESC A 12 | store line spacing 12/72 inch (set by ESC 2)\n"},
        {Family::escp, {0x1B, 0x36}, "1B 36 | ESC 6 | codes 80-9F print as characters\n"},
        {Family::ibm, {0x1B, 0x36}, "1B 36 | ESC 6 | character set 2\n"},
        // ESC R takes a parameter on Epson and none on IBM: the 41 is text there.
        {Family::escp, {0x1B, 0x52, 0x02}, "1B 52 02 | ESC R 2 | international character set: Germany\n"},
        {Family::ibm, {0x1B, 0x52, 0x41}, "1B 52 | ESC R | clear all tabs\ntext 41 | text | A\n"},
        {Family::diablo, {0x1B, 0x52}, "1B 52 | ESC R | underscore off\n"},
        {Family::escp, {0x1B, 0x50}, "1B 50 | ESC P | 10 cpi\n"},
        {Family::ibm, {0x1B, 0x50, 0x01}, "1B 50 01 | ESC P 1 | proportional on\n"},
        {Family::escp,
         {0x1B, 0x3A, 0x00, 0x00, 0x00},
         "1B 3A 00 00 00 | ESC : 0 0 0 | copy the ROM characters to RAM\n"},
        {Family::ibm, {0x1B, 0x3A}, "1B 3A | ESC : | 12 cpi\n"},
        {Family::escp, {0x1B, 0x45}, "1B 45 | ESC E | emphasized (bold) on\n"},
        {Family::ibm, {0x1B, 0x45}, "1B 45 | ESC E | emphasized on\n"},
        {Family::pcl, {0x1B, 0x45}, "1B 45 | ESC E | reset\n"},
        {Family::diablo, {0x1B, 0x45}, "1B 45 | ESC E | underscore on, up to CR or paper motion\n"},
        {Family::escp, {0x1B, 0x4F}, "1B 4F | ESC O | cancel skip over perforation\n"},
        {Family::diablo, {0x1B, 0x4F}, "1B 4F | ESC O | bold on, up to the next CR\n"},
        {Family::ibm, {0x1B, 0x57, 0x00}, "1B 57 00 | ESC W 0 | continuous double width off\n"},
        {Family::diablo, {0x1B, 0x57, 0x41}, "1B 57 | ESC W | shadow on, up to the next CR\ntext 41 | text | A\n"},
        {Family::escp, {0x1B, 0x39}, "1B 39 | ESC 9 | paper-out detector on\n"},
        {Family::ibm, {0x1B, 0x39}, "unknown 1B 39 | ESC 9 | unknown to ibm\n"},
        {Family::pcl, {0x1B, 0x39}, "1B 39 | ESC 9 | clear the left and right margins\n"},
        {Family::diablo, {0x1B, 0x39}, "1B 39 | ESC 9 | left margin at the current position\n"},
        {Family::escp2, {0x1B, 0x26, 0x00, 0x41}, "1B 26 00 41 | ESC & | character data, 2 bytes not decoded\n"},
        {Family::diablo, {0x1B, 0x26, 0x41}, "1B 26 | ESC & | bold and shadow off\ntext 41 | text | A\n"},
        {Family::ibm, {0x1B, 0x37}, "1B 37 | ESC 7 | character set 1\n"},
        // The ascii family names ESC and nothing more.
        {Family::ascii, {0x1B, 0x45}, "1B | ESC | escape\ntext 45 | text | E\n"},
    });
}

// Covers the ways a command's end is found: a fixed count, a count that hangs on the first
// parameter, a closing 00, and a length stored low byte first. In 1B 28 74 03 00 the length is 3,
// so three more bytes belong to the piece. The same length lets an unknown ESC ( U be skipped
// whole: its 0A is not taken for a line feed, and the 0D behind it is a CR again.
TEST(PrinterCodes, EveryParameterShape) {
    check({
        // A count that depends on a byte: ESC C n, ESC C 00 n.
        {Family::escp, {0x1B, 0x43, 0x42}, "1B 43 42 | ESC C 66 | page length 66 lines\n"},
        {Family::escp, {0x1B, 0x43, 0x00, 0x0B}, "1B 43 00 0B | ESC C 0 11 | page length 11 inches\n"},
        {Family::ibm, {0x1B, 0x43, 0x00, 0x0B}, "1B 43 00 0B | ESC C 0 11 | form length 11 inches\n"},
        // Two parameters, each in its place of the meaning.
        {Family::ibm,
         {0x1B, 0x58, 0x05, 0x50},
         "1B 58 05 50 | ESC X 5 80 | left margin 5, right margin 80 (0 keeps)\n"},
        // A list ended by 00.
        {Family::escp, {0x1B, 0x44, 0x08, 0x10, 0x00}, "1B 44 08 10 00 | ESC D 8 16 0 | horizontal tab stops: 8 16\n"},
        {Family::escp, {0x1B, 0x42, 0x00}, "1B 42 00 | ESC B 0 | vertical tab stops: none\n"},
        // ESC ( c with a two-byte length.
        {Family::escp2,
         {0x1B, 0x28, 0x74, 0x03, 0x00, 0x01, 0x01, 0x00},
         "1B 28 74 03 00 01 01 00 | ESC ( t 3 0 1 1 0 | assign PC437 to character table 1\n"},
        {Family::escp2,
         {0x1B, 0x28, 0x74, 0x03, 0x00, 0x00, 0x1D, 0x10},
         "1B 28 74 03 00 00 1D 10 | ESC ( t 3 0 0 29 16 | assign ISO 8859-1 to character table 0\n"},
        {Family::escp2,
         {0x1B, 0x28, 0x55, 0x01, 0x00, 0x0A, 0x0D},
         "unknown 1B 28 55 01 00 0A | ESC ( U 1 0 10 | unknown to escp2\n0D | CR | carriage return to the left "
         "margin\n"},
        // Data whose length a parameter gives: counted, not decoded.
        {Family::ibm,
         {0x1B, 0x5C, 0x02, 0x00, 0x0C, 0xB3, 0x0D},
         "1B 5C 02 00 0C B3 | ESC \\ 2 0 | print the next 2 bytes as characters\n"
         "0D | CR | carriage return to the left margin\n"},
        {Family::ibm,
         {0x1B, 0x5B, 0x40, 0x04, 0x00, 0x00, 0x00, 0x22, 0x02},
         "1B 5B 40 04 00 00 00 22 02 | ESC [ @ 4 0 | double height / width mode, 4 bytes\n"},
        {Family::ibm, {0x1B, 0x5E, 0x0C}, "1B 5E 0C | ESC ^ 12 | print byte 0C as a character\n"},
        {Family::ibm, {0x1B, 0x5C, 0x01, 0x00, 0xB3}, "1B 5C 01 00 B3 | ESC \\ 1 0 | print the next 1 byte as characters\n"},
        {Family::escp, {0x1B, 0x4C, 0x41, 0x00}, "1B 4C 41 00 | ESC L | graphics data, 2 bytes not decoded\n"},
        {Family::pcl, text_bytes("\x1B*b1Wa"), "1B 2A 62 31 57 61 | ESC *b1W | raster data, 1 data byte\n"},
        {Family::ibm,
         {0x1B, 0x5B, 0x4B, 0x02, 0x00, 0x05, 0x06},
         "1B 5B 4B 02 00 05 06 | ESC [ K 2 0 | set initial conditions (IBM 2391+ only), 2 bytes\n"},
        {Family::ibm, {0x1B, 0x5D}, "1B 5D | ESC ] | reverse line feed (Oki, Star)\n"},
        {Family::escp,
         {0x1B, 0x4B, 0x03, 0x00, 0x1B, 0x40, 0x0D},
         "1B 4B 03 00 1B 40 0D | ESC K | graphics data, 5 bytes not decoded\n"},
        // The master select bits; the Diablo parameter minus one.
        {Family::escp, {0x1B, 0x21, 0x0D}, "1B 21 0D | ESC ! 13 | master select: 12 cpi, condensed, emphasized\n"},
        {Family::escp, {0x1B, 0x21, 0x00}, "1B 21 00 | ESC ! 0 | master select: 10 cpi\n"},
        {Family::diablo, {0x1B, 0x1E, 0x09}, "1B 1E 09 | ESC RS 9 | line spacing 8/48 inch\n"},
        {Family::diablo, {0x1B, 0x1F, 0x0D}, "1B 1F 0D | ESC US 13 | character spacing 12/120 inch\n"},
        // A blank after ESC is named SP.
        {Family::escp, {0x1B, 0x20, 0x03}, "1B 20 03 | ESC SP 3 | intercharacter space 3\n"},
        {Family::pcl, {0x1B, 0x20}, "unknown 1B 20 | ESC SP | unknown to pcl\n"},
        // A command named by two bytes after ESC.
        {Family::diablo, {0x1B, 0x0D, 0x50}, "1B 0D 50 | ESC CR P | initialize printer (Qume)\n"},
        {Family::diablo, {0x1B, 0x0D, 0x51}, "unknown 1B 0D | ESC CR | unknown to diablo\ntext 51 | text | Q\n"},
    });
}

// The mnemonic shows which reading was chosen: a parameter taken as a digit is quoted, one taken
// as a number is not. 31 after ESC t is '1', table 1, for escp2 but 49 for escp. A value outside
// the known ones still makes a command, with the bare number in its meaning, and does not turn the
// piece into an unknown one.
TEST(PrinterCodes, AsciiDigitParametersAreOnAndOff) {
    check({
        {Family::escp, {0x1B, 0x57, 0x01}, "1B 57 01 | ESC W 1 | double width on\n"},
        {Family::escp, {0x1B, 0x57, 0x31}, "1B 57 31 | ESC W '1' | double width on\n"},
        {Family::escp, {0x1B, 0x2D, 0x30}, "1B 2D 30 | ESC - '0' | underline off\n"},
        {Family::escp, {0x1B, 0x78, 0x31}, "1B 78 31 | ESC x '1' | print quality: NLQ/LQ\n"},
        {Family::escp, {0x1B, 0x55, 0x31}, "1B 55 31 | ESC U '1' | unidirectional printing on\n"},
        {Family::escp2, {0x1B, 0x74, 0x31}, "1B 74 31 | ESC t '1' | character table: table 1 (PC437 by default)\n"},
        {Family::ibm, {0x1B, 0x35, 0x30}, "1B 35 30 | ESC 5 '0' | CR also feeds a line: off\n"},
        {Family::ibm, {0x1B, 0x57, 0x31}, "1B 57 31 | ESC W '1' | continuous double width on\n"},
        // Where no manual allows the digit, 31 is the number 49.
        {Family::escp, {0x1B, 0x74, 0x31}, "1B 74 31 | ESC t 49 | character table: value 49\n"},
        {Family::escp,
         {0x1B, 0x74, 0x01},
         "1B 74 01 | ESC t 1 | character table: graphics table (PC graphics characters)\n"},
        {Family::escp, {0x1B, 0x57, 0x05}, "1B 57 05 | ESC W 5 | double width value 5\n"},
        // Only the digits a manual allows count as digits: '0'/'1', for ESC/P 2's ESC t '0'-'3'.
        {Family::escp, {0x1B, 0x57, 0x32}, "1B 57 32 | ESC W 50 | double width value 50\n"},
        {Family::escp, {0x1B, 0x78, 0x39}, "1B 78 39 | ESC x 57 | print quality: value 57\n"},
        {Family::ibm, {0x1B, 0x35, 0x32}, "1B 35 32 | ESC 5 50 | CR also feeds a line: value 50\n"},
        {Family::escp2, {0x1B, 0x74, 0x33}, "1B 74 33 | ESC t '3' | character table: table 3 (PC437 by default)\n"},
        {Family::escp2, {0x1B, 0x74, 0x34}, "1B 74 34 | ESC t 52 | character table: value 52\n"},
    });
}

TEST(PrinterCodes, TextRunsAndControlCodes) {
    Bytes hello = text_bytes("Hello");
    // CR and LF close the first text run, and the three high bytes open a second one. 7F ends that
    // run, since ascii names it as DEL.
    hello.insert(hello.end(), {0x0D, 0x0A, 0xC9, 0xCD, 0xBB, 0x7F});
    // Neighbouring unknown control codes stay separate pieces of one byte each, while text bytes
    // are gathered into runs.
    check({
        {Family::ascii, hello,
         "text 48 65 6C 6C 6F | text | Hello\n0D | CR | carriage return\n0A | LF | line feed\n"
         "text C9 CD BB | text | \xC9\xCD\xBB\n7F | DEL | delete\n"},
        {Family::pcl, {0x0C, 0x1B, 0x45}, "0C | FF | form feed: prints and ejects the page\n1B 45 | ESC E | reset\n"},
        {Family::ascii, {0x00, 0x1A}, "unknown 00 | NUL | unknown to ascii\nunknown 1A | SUB | unknown to ascii\n"},
        {Family::escp, {}, ""},
    });
}

// Unknown and incomplete differ in what happens next. An unknown escape gives up after the byte
// that names it, so the 0C in 1B 40 0C is still a form feed on IBM. An incomplete one has run out
// of input, takes all remaining bytes and is the last piece.
TEST(PrinterCodes, UnknownEscapesGoOnBehindTheirByteAndCutOffOnesAreIncomplete) {
    // An incomplete mnemonic lists only what was read as parameters: for ESC ( t 3 0 the lone data
    // byte 01 shows in the hex column alone. ESC * counts as complete once 27 10 00 are there,
    // though no graphics data follows, because that data is not checked against its count.
    check({
        // ESC ( is ESC/P 2 only: the 9-pin family goes on after the "(".
        {Family::escp,
         {0x1B, 0x28, 0x74, 0x0D},
         "unknown 1B 28 | ESC ( | unknown to escp\ntext 74 | text | t\n0D | CR | carriage return to the left margin\n"},
        {Family::ibm, {0x1B, 0x40, 0x0C}, "unknown 1B 40 | ESC @ | unknown to ibm\n0C | FF | form feed\n"},
        {Family::diablo, {0x1B, 0x0E}, "unknown 1B 0E | ESC SO | unknown to diablo\n"},
        {Family::pcl, {0x1B, 0x5A}, "unknown 1B 5A | ESC Z | unknown to pcl\n"},
        {Family::escp, {0x1B}, "incomplete 1B | ESC | incomplete\n"},
        {Family::escp,
         {0x0D, 0x1B, 0x33},
         "0D | CR | carriage return to the left margin\nincomplete 1B 33 | ESC 3 | incomplete\n"},
        {Family::escp, {0x1B, 0x43, 0x00}, "incomplete 1B 43 00 | ESC C 0 | incomplete\n"},
        {Family::escp, {0x1B, 0x44, 0x08, 0x10}, "incomplete 1B 44 08 10 | ESC D 8 16 | incomplete\n"},
        {Family::escp2,
         {0x1B, 0x28, 0x74, 0x03, 0x00, 0x01},
         "incomplete 1B 28 74 03 00 01 | ESC ( t 3 0 | incomplete\n"},
        {Family::ibm, {0x1B, 0x5C, 0x05, 0x00, 0x41}, "incomplete 1B 5C 05 00 41 | ESC \\ 5 0 | incomplete\n"},
        {Family::diablo, {0x1B, 0x0D}, "incomplete 1B 0D | ESC CR | incomplete\n"},
        {Family::pcl, text_bytes("\x1B&l1"), "incomplete 1B 26 6C 31 | ESC &l1 | incomplete\n"},
        // The bytes that come before data not decoded: nL nH (ESC * m nL nH), a first one of ESC &.
        {Family::escp, {0x1B, 0x5A}, "incomplete 1B 5A | ESC Z | incomplete\n"},
        {Family::escp, {0x1B, 0x4C, 0x41}, "incomplete 1B 4C 41 | ESC L | incomplete\n"},
        {Family::escp2, {0x1B, 0x2A, 0x27, 0x10}, "incomplete 1B 2A 27 10 | ESC * | incomplete\n"},
        {Family::escp, {0x1B, 0x2A, 0x27, 0x10, 0x00}, "1B 2A 27 10 00 | ESC * | graphics data, 3 bytes not decoded\n"},
        {Family::escp, {0x1B, 0x26}, "incomplete 1B 26 | ESC & | incomplete\n"},
    });
}

// A combined sequence is split without repeating bytes. For ESC &l0o6D the second piece owns only
// 36 44, yet its mnemonic is ESC &l6D: the prefix is carried over, and a lower-case terminator is
// shown in upper case, as the o is in ESC &l0O.
TEST(PrinterCodes, PclCombinedSequencesAndSymbolSets) {
    // The value before W is a byte count: *b3W takes abc, and the 0C behind it is a form feed;
    // with only ab left the piece is incomplete. A byte that breaks a sequence is never swallowed:
    // in &l1 followed by 0D the unknown piece stops after the 1, and the CR stands alone. A
    // well-formed but unknown command such as &l5X is one unknown piece with all its bytes.
    check({
        {Family::pcl, text_bytes("\x1B&l1O"), "1B 26 6C 31 4F | ESC &l1O | orientation: landscape\n"},
        // Every lower-case terminator but the last combines: one piece a command.
        {Family::pcl, text_bytes("\x1B&l0o6D"),
         "1B 26 6C 30 6F | ESC &l0O | orientation: portrait\n36 44 | ESC &l6D | 6 lines per inch\n"},
        {Family::pcl, text_bytes("\x1B(s16.67h8.5V"),
         "1B 28 73 31 36 2E 36 37 68 | ESC (s16.67H | pitch 16.67 cpi\n38 2E 35 56 | ESC (s8.5V | height 8.5 points\n"},
        {Family::pcl, text_bytes("\x1B(s0p10h3B"),
         "1B 28 73 30 70 | ESC (s0P | spacing: fixed\n31 30 68 | ESC (s10H | pitch 10 cpi\n"
         "33 42 | ESC (s3B | stroke weight: bold\n"},
        {Family::pcl, text_bytes("\x1B&k2G"), "1B 26 6B 32 47 | ESC &k2G | line termination: LF = CR+LF, FF = CR+FF\n"},
        {Family::pcl, text_bytes("\x1B&l26A"), "1B 26 6C 32 36 41 | ESC &l26A | page size: A4\n"},
        // An empty value counts as 0.
        {Family::pcl, text_bytes("\x1B&dD\x1B&d@"),
         "1B 26 64 44 | ESC &dD | automatic underline on\n1B 26 64 40 | ESC &d@ | automatic underline off\n"},
        {Family::pcl, text_bytes("\x1B&aL"), "1B 26 61 4C | ESC &aL | left margin: column 0\n"},
        {Family::pcl, text_bytes("\x1B(10U"), "1B 28 31 30 55 | ESC (10U | symbol set 10U, PC-8 (code page 437)\n"},
        {Family::pcl, text_bytes("\x1B)8U"), "1B 29 38 55 | ESC )8U | secondary symbol set 8U, Roman-8\n"},
        {Family::pcl, text_bytes("\x1B(9Z"), "unknown 1B 28 39 5A | ESC (9Z | symbol set 9Z, unknown to pcl\n"},
        // A symbol set ID begins with a digit.
        {Family::pcl, text_bytes("\x1B(+5U"), "unknown 1B 28 | ESC ( | unknown to pcl\ntext 2B 35 55 | text | +5U\n"},
        // Binary data that the value counts is skipped.
        {Family::pcl, text_bytes("\x1B*b3Wabc\x0C"),
         "1B 2A 62 33 57 61 62 63 | ESC *b3W | raster data, 3 data bytes\n0C | FF | form feed: prints and ejects the "
         "page\n"},
        {Family::pcl, text_bytes("\x1B*b3Wab"), "incomplete 1B 2A 62 33 57 61 62 | ESC *b3W | incomplete\n"},
        // A well-formed command the family does not know; a broken one.
        {Family::pcl, text_bytes("\x1B&l5X"), "unknown 1B 26 6C 35 58 | ESC &l5X | unknown to pcl\n"},
        {Family::pcl, text_bytes("\x1B&l1\x0D"),
         "unknown 1B 26 6C 31 | ESC &l1 | unknown to pcl\n0D | CR | carriage return to the left margin\n"},
        // A combining terminator that no pair follows: cut off only at the string's end.
        {Family::pcl, text_bytes("\x1B(s3b\x0D"),
         "unknown 1B 28 73 33 62 | ESC (s3B | stroke weight: bold, then unknown to pcl\n"
         "0D | CR | carriage return to the left margin\n"},
        {Family::pcl, text_bytes("\x1B&l1o\x1B"),
         "unknown 1B 26 6C 31 6F | ESC &l1O | orientation: landscape, then unknown to pcl\n"
         "incomplete 1B | ESC | incomplete\n"},
        {Family::pcl, text_bytes("\x1B(s3b"), "incomplete 1B 28 73 33 62 | ESC (s3B | stroke weight: bold, incomplete\n"},
        {Family::pcl, text_bytes("\x1B&\x0D"),
         "unknown 1B 26 | ESC & | unknown to pcl\n0D | CR | carriage return to the left margin\n"},
    });
}

TEST(PrinterCodes, FamiliesAreFoundByKeyInAnyCase) {
    // Fixes the order and the separator as well as the keys, so a new family has to be added to
    // this string.
    EXPECT_EQ(notation::family_keys(), "ascii, escp, escp2, ibm, pcl, diablo");
    EXPECT_EQ(notation::find_family("ESCP2"), Family::escp2);
    EXPECT_EQ(notation::find_family("Pcl"), Family::pcl);
    EXPECT_FALSE(notation::find_family("epson").has_value());
    // An empty key finds nothing; it does not fall back to some default family.
    EXPECT_FALSE(notation::find_family("").has_value());
    // Each listed key must lead back to its own entry. Two entries sharing a key but not a family
    // would fail here, as the lookup can return only one of them.
    for (const notation::FamilyName& name : notation::printer_families())
        EXPECT_EQ(notation::find_family(name.key), name.family);
}

}  // namespace
