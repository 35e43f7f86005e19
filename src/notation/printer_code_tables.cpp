// notation/printer_code_tables: the control codes and escape sequences of
// the six printer families.
#include "notation/printer_code_tables.hpp"

namespace notation::codes {

namespace {

using namespace std::string_view_literals;

// ---- control codes ----------------------------------------------------------

constexpr std::array ascii_controls{
    ControlCode{0x07, "BEL", "bell"},
    ControlCode{0x08, "BS", "backspace"},
    ControlCode{0x09, "HT", "horizontal tab"},
    ControlCode{0x0A, "LF", "line feed"},
    ControlCode{0x0B, "VT", "vertical tab"},
    ControlCode{0x0C, "FF", "form feed"},
    ControlCode{0x0D, "CR", "carriage return"},
    ControlCode{0x0E, "SO", "shift out"},
    ControlCode{0x0F, "SI", "shift in"},
    ControlCode{0x11, "DC1", "device control 1"},
    ControlCode{0x12, "DC2", "device control 2"},
    ControlCode{0x13, "DC3", "device control 3"},
    ControlCode{0x14, "DC4", "device control 4"},
    ControlCode{0x18, "CAN", "cancel"},
    ControlCode{0x1B, "ESC", "escape"},
    ControlCode{0x7F, "DEL", "delete"},
};

// What every printer family shares; a family's own list is looked up first.
constexpr std::array printer_controls{
    ControlCode{0x07, "BEL", "beeper"},
    ControlCode{0x08, "BS", "backspace"},
    ControlCode{0x09, "HT", "horizontal tab"},
    ControlCode{0x0A, "LF", "line feed"},
    ControlCode{0x0B, "VT", "vertical tab"},
    ControlCode{0x0C, "FF", "form feed"},
    ControlCode{0x0D, "CR", "carriage return to the left margin"},
    ControlCode{0x11, "DC1", "select printer"},
    ControlCode{0x13, "DC3", "deselect printer"},
    ControlCode{0x18, "CAN", "cancel the text in the line buffer"},
    ControlCode{0x7F, "DEL", "delete character"},
};

// Used by both Epson families. These four bytes are left out of printer_controls because their
// meaning depends on the family: DC2 cancels condensed here but sets 10 cpi in ibm_controls. No
// byte of this list also stands in printer_controls, so for Epson the two lists add up and neither
// hides a row of the other.
constexpr std::array epson_controls{
    ControlCode{0x0E, "SO", "double width for one line"},
    ControlCode{0x0F, "SI", "condensed"},
    ControlCode{0x12, "DC2", "cancel condensed"},
    ControlCode{0x14, "DC4", "cancel one-line double width"},
};

// The same four bytes as epson_controls, kept apart for the wording of SO and DC2. DC2 is a pitch
// command on a Proprinter: it sets 10 cpi, and condensed ends as a result of that.
constexpr std::array ibm_controls{
    ControlCode{0x0E, "SO", "double width for the current line"},
    ControlCode{0x0F, "SI", "condensed"},
    ControlCode{0x12, "DC2", "10 cpi (cancels condensed)"},
    ControlCode{0x14, "DC4", "cancel one-line double width"},
};

// SO, SI, DC2 and DC4 have no confirmed meaning to a page printer or a
// daisywheel.
constexpr std::array pcl_controls{
    ControlCode{0x0A, "LF", "line feed (same column, next line)"},
    ControlCode{0x0C, "FF", "form feed: prints and ejects the page"},
};

// ---- Epson ESC/P and ESC/P 2 ------------------------------------------------

constexpr std::array quality_choices{Choice{0, "draft"}, Choice{1, "NLQ/LQ"}};
// For ESC k. The numbers are values of the parameter byte, not digits typed as text: ESC k
// followed by byte 1 selects Sans Serif.
constexpr std::array typeface_choices{Choice{0, "Roman"}, Choice{1, "Sans Serif"}};
// For ESC R. ESC/P assigns higher numbers to further countries, so a value without a row here can
// still be a valid command.
constexpr std::array country_choices{Choice{0, "USA"}, Choice{1, "France"}, Choice{2, "Germany"}, Choice{3, "UK"}};
// For ESC t in the ESC/P list. It cannot be merged with the ESC/P 2 list below: there the numbers
// select tables whose contents can be reassigned, and there is a fourth one, number 3.
constexpr std::array table_choices_9pin{Choice{0, "italic table"}, Choice{1, "graphics table (PC graphics characters)"},
                                        Choice{2, "user-defined characters"}};
// For ESC t in the ESC/P 2 list. The texts say "by default" because ESC ( t can put another
// character table in one of these places. After 1B 28 74 03 00 01 03 00, table 1 holds PC850, and
// a later ESC t 1 selects PC850 rather than PC437.
constexpr std::array table_choices_escp2{Choice{0, "table 0 (italic by default)"},
                                         Choice{1, "table 1 (PC437 by default)"},
                                         Choice{2, "table 2 (user-defined)"},
                                         Choice{3, "table 3 (PC437 by default)"}};

// What ESC/P and ESC/P 2 share.
constexpr std::array epson_escapes{
    EscCommand{"@", Shape::none, Value::fixed, "initialize printer"},
    EscCommand{"0", Shape::none, Value::fixed, "line spacing 1/8 inch"},
    EscCommand{"2", Shape::none, Value::fixed, "line spacing 1/6 inch"},
    EscCommand{"P", Shape::none, Value::fixed, "10 cpi"},
    EscCommand{"M", Shape::none, Value::fixed, "12 cpi"},
    EscCommand{"\x0F", Shape::none, Value::fixed, "condensed"},
    EscCommand{"\x0E", Shape::none, Value::fixed, "double width for one line"},
    EscCommand{"W", Shape::one, Value::on_off, "double width #", {}, '1'},
    EscCommand{"E", Shape::none, Value::fixed, "emphasized (bold) on"},
    EscCommand{"F", Shape::none, Value::fixed, "emphasized (bold) off"},
    EscCommand{"G", Shape::none, Value::fixed, "double-strike on"},
    EscCommand{"H", Shape::none, Value::fixed, "double-strike off"},
    EscCommand{"4", Shape::none, Value::fixed, "italic on"},
    EscCommand{"5", Shape::none, Value::fixed, "italic off"},
    EscCommand{"-", Shape::one, Value::on_off, "underline #", {}, '1'},
    EscCommand{"!", Shape::one, Value::bits, "master select: #"},
    EscCommand{"x", Shape::one, Value::choice, "print quality: #", quality_choices, '1'},
    EscCommand{"k", Shape::one, Value::choice, "NLQ typeface: #", typeface_choices},
    EscCommand{"6", Shape::none, Value::fixed, "codes 80-9F print as characters"},
    EscCommand{"7", Shape::none, Value::fixed, "codes 80-9F are control codes"},
    EscCommand{"R", Shape::one, Value::choice, "international character set: #", country_choices},
    EscCommand{"C", Shape::page_length, Value::number, "page length # lines", {}, 0, "page length # inches"},
    EscCommand{"N", Shape::one, Value::number, "skip over perforation: # lines"},
    EscCommand{"O", Shape::none, Value::fixed, "cancel skip over perforation"},
    EscCommand{"l", Shape::one, Value::number, "left margin: # columns"},
    EscCommand{"Q", Shape::one, Value::number, "right margin: column #"},
    EscCommand{"U", Shape::one, Value::on_off, "unidirectional printing #", {}, '1'},
    EscCommand{"8", Shape::none, Value::fixed, "paper-out detector off"},
    EscCommand{"9", Shape::none, Value::fixed, "paper-out detector on"},
    EscCommand{"D", Shape::nul_list, Value::list, "horizontal tab stops: #"},
    EscCommand{"B", Shape::nul_list, Value::list, "vertical tab stops: #"},
    EscCommand{"K", Shape::rest_data, Value::fixed, "graphics data"},
    EscCommand{"L", Shape::rest_data, Value::fixed, "graphics data"},
    EscCommand{"Y", Shape::rest_data, Value::fixed, "graphics data"},
    EscCommand{"Z", Shape::rest_data, Value::fixed, "graphics data"},
    EscCommand{"*", Shape::rest_data, Value::fixed, "graphics data"},
    EscCommand{":", Shape::three, Value::fixed, "copy the ROM characters to RAM"},
    EscCommand{"%", Shape::one, Value::on_off, "user-defined character set #"},
    EscCommand{"&", Shape::rest_data, Value::fixed, "character data"},
    EscCommand{" ", Shape::one, Value::number, "intercharacter space #"},
};

// The commands that belong to ESC/P but not, in this form, to ESC/P 2. The unit of the feeds is
// the main difference: ESC 3 with 36 is 36/216 = 1/6 inch here, while the same bytes give 36/180 =
// 1/5 inch in escp2_escapes. A command may move to epson_escapes only if its text and unit hold
// for both families. At present no command stands both here and there.
constexpr std::array escp_escapes{
    EscCommand{"1", Shape::none, Value::fixed, "line spacing 7/72 inch"},
    EscCommand{"3", Shape::one, Value::number, "line spacing #/216 inch"},
    EscCommand{"A", Shape::one, Value::number, "line spacing #/72 inch"},
    EscCommand{"J", Shape::one, Value::number, "one #/216 inch feed, no CR"},
    EscCommand{"g", Shape::none, Value::fixed, "15 cpi (not on FX printers)"},
    EscCommand{"t", Shape::one, Value::choice, "character table: #", table_choices_9pin},
};

// The counterpart of escp_escapes, in the units of ESC/P 2: 1/6 inch is 30 for ESC 3 (30/180), 60
// for ESC + (60/360) and 10 for ESC A (10/60). The "(" row has no wording of its own, just "#",
// because the character after the parenthesis decides what the command does; escp2_extended holds
// the wording for the one such character that has a row, 't'.
constexpr std::array escp2_escapes{
    EscCommand{"3", Shape::one, Value::number, "line spacing #/180 inch"},
    EscCommand{"+", Shape::one, Value::number, "line spacing #/360 inch"},
    EscCommand{"A", Shape::one, Value::number, "line spacing #/60 inch"},
    EscCommand{"J", Shape::one, Value::number, "one #/180 inch feed, no CR"},
    EscCommand{"g", Shape::none, Value::fixed, "15 cpi"},
    EscCommand{"w", Shape::one, Value::on_off, "double height #", {}, '1'},
    EscCommand{"t", Shape::one, Value::choice, "character table: #", table_choices_escp2, '3'},
    EscCommand{"(", Shape::extended, Value::fixed, "#"},
};

// ESC ( c: "#" is filled in by the decoder from the parameter bytes.
constexpr std::array escp2_extended{
    SubCommand{'t', "assign #"},
};

// The character tables that ESC ( t can assign, each identified by the last two parameter bytes
// together. In 1B 28 74 03 00 01 03 00 the count is 3, the next byte 01 is the table to fill, and
// the pair 03 00 finds PC850. The second byte of the pair is zero in every row but that of ISO
// 8859-1, so a new row must give both bytes and not rely on the first.
constexpr std::array registered_table_list{
    RegisteredTable{0x00, 0x00, "italic"}, RegisteredTable{0x01, 0x00, "PC437"},
    RegisteredTable{0x03, 0x00, "PC850"},  RegisteredTable{0x07, 0x00, "PC860"},
    RegisteredTable{0x08, 0x00, "PC863"},  RegisteredTable{0x09, 0x00, "PC865"},
    RegisteredTable{0x1D, 0x10, "ISO 8859-1"}, RegisteredTable{0x2C, 0x00, "PC858"},
};

// The position in the array is the bit number in the parameter of ESC !, from bit 0 (value 1) to
// bit 7 (value 128), so the order must not change. ESC ! with 0x28 has bits 3 and 5 set (8 + 32):
// emphasized and double width. The sv suffix makes the element type std::string_view; with plain
// literals the array would deduce const char* and master_select_bits could not return it as its
// span.
constexpr std::array master_select_bit_names{
    "12 cpi"sv, "proportional"sv, "condensed"sv, "emphasized"sv,
    "double-strike"sv, "double width"sv, "italic"sv, "underline"sv,
};

// ---- IBM Proprinter ---------------------------------------------------------

constexpr std::array ibm_escapes{
    EscCommand{":", Shape::none, Value::fixed, "12 cpi"},
    EscCommand{"\x0F", Shape::none, Value::fixed, "condensed"},
    EscCommand{"\x0E", Shape::none, Value::fixed, "double width for the current line"},
    EscCommand{"W", Shape::one, Value::on_off, "continuous double width #", {}, '1'},
    EscCommand{"E", Shape::none, Value::fixed, "emphasized on"},
    EscCommand{"F", Shape::none, Value::fixed, "emphasized off"},
    EscCommand{"G", Shape::none, Value::fixed, "double-strike on"},
    EscCommand{"H", Shape::none, Value::fixed, "double-strike off"},
    EscCommand{"-", Shape::one, Value::on_off, "underline #", {}, '1'},
    EscCommand{"_", Shape::one, Value::on_off, "overline #"},
    EscCommand{"0", Shape::none, Value::fixed, "line spacing 1/8 inch"},
    EscCommand{"1", Shape::none, Value::fixed, "line spacing 7/72 inch"},
    EscCommand{"A", Shape::one, Value::number, "store line spacing #/72 inch (set by ESC 2)"},
    EscCommand{"2", Shape::none, Value::fixed, "line spacing stored by ESC A (1/6 inch if none)"},
    EscCommand{"3", Shape::one, Value::number, "line spacing #/216 inch"},
    EscCommand{"J", Shape::one, Value::number, "one #/216 inch feed"},
    EscCommand{"5", Shape::one, Value::on_off, "CR also feeds a line: #", {}, '1'},
    EscCommand{"4", Shape::none, Value::fixed, "top of form at the current line"},
    EscCommand{"C", Shape::page_length, Value::number, "form length # lines", {}, 0, "form length # inches"},
    EscCommand{"N", Shape::one, Value::number, "skip perforation: # lines"},
    EscCommand{"O", Shape::none, Value::fixed, "cancel skip perforation"},
    EscCommand{"X", Shape::two, Value::number, "left margin #, right margin # (0 keeps)"},
    EscCommand{"6", Shape::none, Value::fixed, "character set 2"},
    EscCommand{"7", Shape::none, Value::fixed, "character set 1"},
    EscCommand{"\\", Shape::counted, Value::count, "print the next # bytes as characters"},
    EscCommand{"^", Shape::one, Value::hex_byte, "print byte # as a character"},
    EscCommand{"R", Shape::none, Value::fixed, "clear all tabs"},
    EscCommand{"P", Shape::one, Value::odd_on_off, "proportional #"},
    EscCommand{"I", Shape::one, Value::number, "print mode #"},
    EscCommand{"B", Shape::nul_list, Value::list, "vertical tab stops: #"},
    EscCommand{"[", Shape::bracketed, Value::count, "#"},
    EscCommand{"]", Shape::none, Value::fixed, "reverse line feed (Oki, Star)"},
};

// ESC [ c n1 n2: "#" is the number of bytes that follow n1 n2.
constexpr std::array ibm_bracketed{
    SubCommand{'@', "double height / width mode, # bytes"},
    SubCommand{'K', "set initial conditions (IBM 2391+ only), # bytes"},
};

// ---- HP PCL 5 ---------------------------------------------------------------

constexpr std::array two_character_pcl{
    EscCommand{"E", Shape::none, Value::fixed, "reset"},
    EscCommand{"9", Shape::none, Value::fixed, "clear the left and right margins"},
    EscCommand{"=", Shape::none, Value::fixed, "half-line feed"},
};

// PCL writes its values as decimal text inside the sequence, unlike the parameter bytes of ESC/P:
// ESC &l1O, with the character '1', selects landscape.
constexpr std::array orientation_choices{Choice{0, "portrait"}, Choice{1, "landscape"},
                                         Choice{2, "reverse portrait"}, Choice{3, "reverse landscape"}};
// The numbers are PCL's own and have gaps, so a row has to be found by its number and not by its
// position: A4 is 26 but stands fourth.
constexpr std::array page_size_choices{Choice{1, "executive"}, Choice{2, "letter"}, Choice{3, "legal"},
                                       Choice{26, "A4"}};
// The value works as two bits: 1 adds a line feed to CR, 2 adds a carriage return to LF and FF,
// and 3 does both. Each text names just the codes that change, so under 2 a CR keeps its plain
// meaning.
constexpr std::array termination_choices{Choice{0, "normal"}, Choice{1, "CR = CR+LF"},
                                         Choice{2, "LF = CR+LF, FF = CR+FF"},
                                         Choice{3, "CR = CR+LF, LF = CR+LF, FF = CR+FF"}};
// The rows stand in order of pitch, not of number (0, 4, 2), which is harmless as long as they are
// looked up by value.
constexpr std::array pitch_mode_choices{Choice{0, "10 cpi"}, Choice{4, "12 cpi (elite)"},
                                        Choice{2, "16.5-16.7 cpi (compressed)"}};
// Here 0 means on and 1 means off, the reverse of the usual switch. That is why the wrap command
// is a Value::choice with this list, while the perforation skip, where 1 means on, can be a
// Value::on_off.
constexpr std::array wrap_choices{Choice{0, "on"}, Choice{1, "off"}};
// This list and the three below serve both the primary font rows, ESC (s, and the secondary font
// rows, ESC )s, so a change to a text shows up under both.
constexpr std::array spacing_choices{Choice{0, "fixed"}, Choice{1, "proportional"}};
// PCL 5 builds the style number as a sum, posture plus four times the width: condensed is 4 x 1
// and compressed 4 x 2. Sums have no row of their own, so 5, condensed italic, is a valid style
// that is not found here.
constexpr std::array style_choices{Choice{0, "upright"}, Choice{1, "italic"}, Choice{4, "condensed"},
                                   Choice{8, "compressed"}};
// PCL weights run from -7 to 7 with medium at 0, so a value may be negative, and most values have
// no row.
constexpr std::array weight_choices{Choice{0, "medium"}, Choice{3, "bold"}};
// PCL 5 printers also know larger typeface numbers, such as 4099 for Courier. Those have no row
// here; the list names three of the short numbers.
constexpr std::array typeface_pcl_choices{Choice{0, "Line Printer"}, Choice{3, "Courier"},
                                          Choice{6, "Letter Gothic"}};

// The font commands of ESC (s; ESC )s has the same for the secondary font.
constexpr std::array pcl_command_list{
    PclCommand{'&', 'l', 'O', Value::choice, "orientation: #", orientation_choices},
    PclCommand{'&', 'l', 'D', Value::number, "# lines per inch"},
    PclCommand{'&', 'l', 'C', Value::number, "vertical motion index #/48 inch"},
    PclCommand{'&', 'l', 'P', Value::number, "page length # lines"},
    PclCommand{'&', 'l', 'E', Value::number, "top margin # lines"},
    PclCommand{'&', 'l', 'F', Value::number, "text length # lines"},
    PclCommand{'&', 'l', 'L', Value::on_off, "perforation skip #"},
    PclCommand{'&', 'l', 'A', Value::choice, "page size: #", page_size_choices},
    PclCommand{'&', 'a', 'L', Value::number, "left margin: column #"},
    PclCommand{'&', 'a', 'M', Value::number, "right margin: column #"},
    PclCommand{'&', 'a', 'C', Value::number, "move to column #"},
    PclCommand{'&', 'a', 'R', Value::number, "move to row #"},
    PclCommand{'&', 'k', 'G', Value::choice, "line termination: #", termination_choices},
    PclCommand{'&', 'k', 'S', Value::choice, "pitch mode: #", pitch_mode_choices},
    PclCommand{'&', 'k', 'H', Value::number, "horizontal motion index #/120 inch"},
    PclCommand{'&', 'd', 'D', Value::fixed, "automatic underline on"},
    PclCommand{'&', 'd', '@', Value::fixed, "automatic underline off"},
    PclCommand{'&', 's', 'C', Value::choice, "end-of-line wrap #", wrap_choices},
    PclCommand{'(', 's', 'P', Value::choice, "spacing: #", spacing_choices},
    PclCommand{'(', 's', 'H', Value::number, "pitch # cpi"},
    PclCommand{'(', 's', 'V', Value::number, "height # points"},
    PclCommand{'(', 's', 'S', Value::choice, "style: #", style_choices},
    PclCommand{'(', 's', 'B', Value::choice, "stroke weight: #", weight_choices},
    PclCommand{'(', 's', 'T', Value::choice, "typeface: #", typeface_pcl_choices},
    PclCommand{'(', 's', 'W', Value::count, "download character, # data bytes", {}, true},
    PclCommand{')', 's', 'P', Value::choice, "secondary font spacing: #", spacing_choices},
    PclCommand{')', 's', 'H', Value::number, "secondary font pitch # cpi"},
    PclCommand{')', 's', 'V', Value::number, "secondary font height # points"},
    PclCommand{')', 's', 'S', Value::choice, "secondary font style: #", style_choices},
    PclCommand{')', 's', 'B', Value::choice, "secondary font stroke weight: #", weight_choices},
    PclCommand{')', 's', 'T', Value::choice, "secondary font typeface: #", typeface_pcl_choices},
    PclCommand{')', 's', 'W', Value::count, "font header, # data bytes", {}, true},
    PclCommand{'*', 'b', 'W', Value::count, "raster data, # data bytes", {}, true},
};

// The name holds the number and its closing letter, as both follow the parenthesis: ESC (10U
// selects PC-8. The letter alone is not enough, since all five rows end in U. These sequences have
// no group letter between the parenthesis and the number, as ESC (s does, so they do not fit the
// three-character key of pcl_command_list and need a list of their own.
constexpr std::array symbol_set_list{
    SymbolSet{"10U", "PC-8 (code page 437)"}, SymbolSet{"12U", "PC-850"}, SymbolSet{"8U", "Roman-8"},
    SymbolSet{"0U", "ASCII"}, SymbolSet{"19U", "Windows Latin 1"},
};

// ---- Diablo 630 / Qume ------------------------------------------------------

constexpr std::array diablo_escapes{
    EscCommand{"\x0D" "P", Shape::none, Value::fixed, "initialize printer (Qume)"},
    EscCommand{"\x1A" "I", Shape::none, Value::fixed, "initialize printer (Qume)"},
    EscCommand{"\x1E", Shape::one, Value::less_one, "line spacing #/48 inch"},
    EscCommand{"\x1F", Shape::one, Value::less_one, "character spacing #/120 inch"},
    EscCommand{"S", Shape::none, Value::fixed, "the font's own character spacing"},
    EscCommand{"\x0C", Shape::one, Value::number, "# lines per page, top of form here"},
    EscCommand{"9", Shape::none, Value::fixed, "left margin at the current position"},
    EscCommand{"0", Shape::none, Value::fixed, "right margin at the current position"},
    EscCommand{"1", Shape::none, Value::fixed, "set a tab stop"},
    EscCommand{"2", Shape::none, Value::fixed, "clear all tab stops"},
    EscCommand{"8", Shape::none, Value::fixed, "clear one tab stop"},
    EscCommand{"\x09", Shape::one, Value::less_one, "move to column #"},
    EscCommand{"\x0B", Shape::one, Value::less_one, "move to line #"},
    EscCommand{"O", Shape::none, Value::fixed, "bold on, up to the next CR"},
    EscCommand{"W", Shape::none, Value::fixed, "shadow on, up to the next CR"},
    EscCommand{"&", Shape::none, Value::fixed, "bold and shadow off"},
    EscCommand{"E", Shape::none, Value::fixed, "underscore on, up to CR or paper motion"},
    EscCommand{"R", Shape::none, Value::fixed, "underscore off"},
    EscCommand{"X", Shape::none, Value::fixed, "end all word-processing modes"},
    EscCommand{"\x0A", Shape::none, Value::fixed, "reverse line feed"},
    EscCommand{"D", Shape::none, Value::fixed, "negative line feed"},
    EscCommand{"U", Shape::none, Value::fixed, "half line feed"},
    EscCommand{"\x08", Shape::none, Value::fixed, "move left 1/120 inch"},
};

// The index is the byte itself, so the order is fixed: byte 0x1B is entry 27, "ESC". Because the
// size is written out, a name too many does not compile, but a missing one does: the later names
// would move down by one and the last entry would be an empty view.
constexpr std::array<std::string_view, 32> ascii_names{
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",
};

// The six constants fill FamilyCodes by position: the family's own control codes, the shared ones,
// its own escapes, the shared escapes, the subcommands, and a flag that is set for PCL alone. Some
// neighbouring lists have the same element type, so a swapped pair could compile unnoticed. Plain
// ASCII uses ascii_controls with neither the printer list nor any escapes, so BEL is "bell" here
// and "beeper" in the printer families.
constexpr FamilyCodes ascii_codes{ascii_controls, {}, {}, {}, {}, false};
// The fifth list is empty because ESC ( is an ESC/P 2 command with no row in escp_escapes or
// epson_escapes.
constexpr FamilyCodes escp_codes{epson_controls, printer_controls, escp_escapes, epson_escapes, {}, false};
// Differs from escp_codes in the third and fifth lists. The "(" row of escp2_escapes depends on
// escp2_extended being given here, since its own text is a bare "#".
constexpr FamilyCodes escp2_codes{epson_controls, printer_controls, escp2_escapes, epson_escapes, escp2_extended, false};
// The shared escapes stay empty although many Proprinter commands look like Epson's. With
// epson_escapes as a fallback, a command that has no row in ibm_escapes, such as ESC M, would get
// its Epson meaning. Others have a row in both with different meanings: ESC 5 turns italic off on
// an Epson and controls the line feed after CR here.
constexpr FamilyCodes ibm_codes{ibm_controls, printer_controls, ibm_escapes, {}, ibm_bracketed, false};
// The LF and FF rows of pcl_controls repeat bytes of printer_controls, so here the order of the
// first two lists decides which text is found. SO, SI, DC2 and DC4 are in neither list.
constexpr FamilyCodes pcl_codes{pcl_controls, printer_controls, two_character_pcl, {}, {}, true};
// The empty first list means that a daisywheel has just the shared control codes; SO, SI, DC2 and
// DC4 have no row for it.
constexpr FamilyCodes diablo_codes{{}, printer_controls, diablo_escapes, {}, {}, false};

}  // namespace

// Gives a reference to one of the constants above, which last as long as the program, so callers
// may keep it. A new family needs its enumerator, its FamilyCodes constant and a case here;
// without the case it would silently be treated as plain ASCII.
const FamilyCodes& family_codes(Family family) {
    switch (family) {
    // Leaves the switch for the return at the end, which plain ASCII shares with values that match
    // no case.
    case Family::ascii: break;
    case Family::escp: return escp_codes;
    case Family::escp2: return escp2_codes;
    case Family::ibm: return ibm_codes;
    case Family::pcl: return pcl_codes;
    case Family::diablo: return diablo_codes;
    }
    // Also reached by a value outside the enumeration, so the function has a valid object to refer
    // to whatever it is given.
    return ascii_codes;
}

// Gives the short name of a control code in any family, including bytes without a ControlCode row,
// such as NUL. An empty result means that the byte is no ASCII control code: 0x41 gives "", as do
// 0x20 and everything from 0x80 up.
std::string_view ascii_control_name(std::uint8_t byte) {
    // The comparison keeps the index within the 32 entries: 0x1F is the last to pass and gives
    // "US", and 0x20 goes on to the next line.
    if (byte < ascii_names.size()) return ascii_names[byte];
    // DEL is 127, far from the block of codes below 32, so it is tested by itself instead of
    // stretching the table to 128 entries.
    return byte == 0x7F ? "DEL" : "";
}

// The final letters in this list are upper case. PCL lets sequences with the same two leading
// characters be joined, with every final letter but the last in lower case: ESC &l1o6D is ESC &l1O
// (landscape) and ESC &l6D (6 lines per inch). A lookup therefore has to match 'o' with the 'O'
// row.
std::span<const PclCommand> pcl_commands() { return pcl_command_list; }
// Kept apart from pcl_commands because a symbol set is found by its whole name, such as "8U", and
// not by a command key with a separate value.
std::span<const SymbolSet> pcl_symbol_sets() { return symbol_set_list; }
// Entry i belongs to bit i, so a caller can test 1 << i against the parameter byte while walking
// the span.
std::span<const std::string_view> master_select_bits() { return master_select_bit_names; }
// The list covers just a selection of the tables that ESC/P 2 defines, so a caller must expect a
// pair of bytes that matches no row.
std::span<const RegisteredTable> registered_tables() { return registered_table_list; }

}  // namespace notation::codes
