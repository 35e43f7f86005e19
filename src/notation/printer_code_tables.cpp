// notation/printer_code_tables: the control codes and escape sequences of
// the six printer families.
#include "notation/printer_code_tables.hpp"

#include <algorithm>

namespace notation::codes {

namespace {

using namespace std::string_view_literals;

// ---- control codes ----------------------------------------------------------

constexpr std::array ascii_controls{
    ControlCode{0x07, "BEL", "bell", Play{Effect::none}},
    ControlCode{0x08, "BS", "backspace", Play{Effect::backspace}},
    ControlCode{0x09, "HT", "horizontal tab", Play{Effect::unmodelled}},
    ControlCode{0x0A, "LF", "line feed", Play{Effect::line_feed}},
    ControlCode{0x0B, "VT", "vertical tab", Play{Effect::unmodelled}},
    ControlCode{0x0C, "FF", "form feed", Play{Effect::form_feed}},
    ControlCode{0x0D, "CR", "carriage return", Play{Effect::carriage_return}},
    ControlCode{0x0E, "SO", "shift out", Play{Effect::unmodelled}},
    ControlCode{0x0F, "SI", "shift in", Play{Effect::unmodelled}},
    ControlCode{0x11, "DC1", "device control 1", Play{Effect::none}},
    ControlCode{0x12, "DC2", "device control 2", Play{Effect::unmodelled}},
    ControlCode{0x13, "DC3", "device control 3", Play{Effect::none}},
    ControlCode{0x14, "DC4", "device control 4", Play{Effect::unmodelled}},
    ControlCode{0x18, "CAN", "cancel", Play{Effect::unmodelled}},
    ControlCode{0x1B, "ESC", "escape", Play{Effect::unmodelled}},
    ControlCode{0x7F, "DEL", "delete", Play{Effect::unmodelled}},
};

// What every printer family shares; a family's own list is looked up first.
constexpr std::array printer_controls{
    ControlCode{0x07, "BEL", "beeper", Play{Effect::none}},
    ControlCode{0x08, "BS", "backspace", Play{Effect::backspace}},
    ControlCode{0x09, "HT", "horizontal tab", Play{Effect::unmodelled}},
    ControlCode{0x0A, "LF", "line feed", Play{Effect::line_feed}},
    ControlCode{0x0B, "VT", "vertical tab", Play{Effect::unmodelled}},
    ControlCode{0x0C, "FF", "form feed", Play{Effect::form_feed}},
    ControlCode{0x0D, "CR", "carriage return to the left margin", Play{Effect::carriage_return}},
    ControlCode{0x11, "DC1", "select printer", Play{Effect::none}},
    ControlCode{0x13, "DC3", "deselect printer", Play{Effect::none}},
    ControlCode{0x18, "CAN", "cancel the text in the line buffer", Play{Effect::unmodelled}},
    ControlCode{0x7F, "DEL", "delete character", Play{Effect::unmodelled}},
};

// Used by both ESC/P families ahead of printer_controls, which has none of these four bytes. The
// second value in Play is the new state: 1 turns the effect on and 0 turns it off. SO and DC4 act
// on the one-line double width, which is an effect of its own, apart from the lasting one that ESC
// W sets.
constexpr std::array epson_controls{
    ControlCode{0x0E, "SO", "double width for one line", Play{Effect::double_width_line, 1}},
    ControlCode{0x0F, "SI", "condensed", Play{Effect::condensed, 1}},
    ControlCode{0x12, "DC2", "cancel condensed", Play{Effect::condensed, 0}},
    ControlCode{0x14, "DC4", "cancel one-line double width", Play{Effect::double_width_line, 0}},
};

// Differs from the Epson list in DC2: here it sets 10 cpi as well as ending condensed, where the
// Epson code only ends condensed and leaves the pitch alone. Merging the two lists would lose that
// difference, and the cures in print_findings rely on it.
constexpr std::array ibm_controls{
    ControlCode{0x0E, "SO", "double width for the current line", Play{Effect::double_width_line, 1}},
    ControlCode{0x0F, "SI", "condensed", Play{Effect::condensed, 1}},
    ControlCode{0x12, "DC2", "10 cpi (cancels condensed)", Play{Effect::pitch_ends_condensed, 10}},
    ControlCode{0x14, "DC4", "cancel one-line double width", Play{Effect::double_width_line, 0}},
};

// SO, SI, DC2 and DC4 have no confirmed meaning to a page printer or a
// daisywheel.
constexpr std::array pcl_controls{
    ControlCode{0x0A, "LF", "line feed (same column, next line)", Play{Effect::line_feed}},
    ControlCode{0x0C, "FF", "form feed: prints and ejects the page", Play{Effect::form_feed}},
};

// ---- Epson ESC/P and ESC/P 2 ------------------------------------------------

constexpr std::array quality_choices{Choice{0, "draft"}, Choice{1, "NLQ/LQ"}};
// The typeface changes the look of the letters and not where they stand, so its command has no
// effect in the model and the names serve the description alone.
constexpr std::array typeface_choices{Choice{0, "Roman"}, Choice{1, "Sans Serif"}};
// Each number is the parameter value that follows ESC R, not a position in the list.
constexpr std::array country_choices{Choice{0, "USA"}, Choice{1, "France"}, Choice{2, "Germany"}, Choice{3, "UK"}};
// ESC t 1, the graphics table, is the cure that print_findings offers when box drawing comes out
// as italic letters.
constexpr std::array table_choices_9pin{Choice{0, "italic table"}, Choice{1, "graphics table (PC graphics characters)"},
                                        Choice{2, "user-defined characters"}};
// Says "by default" because ESC ( t can assign another character table to a number on this family,
// so the number alone does not settle what prints. Tables 1 and 3 both start as PC437.
constexpr std::array table_choices_escp2{Choice{0, "table 0 (italic by default)"},
                                         Choice{1, "table 1 (PC437 by default)"},
                                         Choice{2, "table 2 (user-defined)"},
                                         Choice{3, "table 3 (PC437 by default)"}};

// What ESC/P and ESC/P 2 share.
constexpr std::array epson_escapes{
    EscCommand{"@", Shape::none, Value::fixed, "initialize printer", Play{Effect::reset}},
    EscCommand{"0", Shape::none, Value::fixed, "line spacing 1/8 inch", Play{Effect::line_spacing, 1, 8}},
    EscCommand{"2", Shape::none, Value::fixed, "line spacing 1/6 inch", Play{Effect::line_spacing, 1, 6}},
    EscCommand{"P", Shape::none, Value::fixed, "10 cpi", Play{Effect::pitch, 10}},
    EscCommand{"M", Shape::none, Value::fixed, "12 cpi", Play{Effect::pitch, 12}},
    EscCommand{"\x0F", Shape::none, Value::fixed, "condensed", Play{Effect::condensed, 1}},
    EscCommand{"\x0E", Shape::none, Value::fixed, "double width for one line", Play{Effect::double_width_line, 1}},
    EscCommand{"W", Shape::one, Value::on_off, "double width #", Play{Effect::double_width}, {}, '1'},
    EscCommand{"E", Shape::none, Value::fixed, "emphasized (bold) on", Play{Effect::bold, 1}},
    EscCommand{"F", Shape::none, Value::fixed, "emphasized (bold) off", Play{Effect::bold, 0}},
    EscCommand{"G", Shape::none, Value::fixed, "double-strike on", Play{Effect::double_strike, 1}},
    EscCommand{"H", Shape::none, Value::fixed, "double-strike off", Play{Effect::double_strike, 0}},
    EscCommand{"4", Shape::none, Value::fixed, "italic on", Play{Effect::italic, 1}},
    EscCommand{"5", Shape::none, Value::fixed, "italic off", Play{Effect::italic, 0}},
    EscCommand{"-", Shape::one, Value::on_off, "underline #", Play{Effect::underline}, {}, '1'},
    EscCommand{"!", Shape::one, Value::bits, "master select: #", Play{Effect::master_select}},
    EscCommand{"x", Shape::one, Value::choice, "print quality: #", Play{Effect::none}, quality_choices, '1'},
    EscCommand{"k", Shape::one, Value::choice, "NLQ typeface: #", Play{Effect::none}, typeface_choices},
    EscCommand{"6", Shape::none, Value::fixed, "codes 80-9F print as characters", Play{Effect::upper_controls, 1}},
    EscCommand{"7", Shape::none, Value::fixed, "codes 80-9F are control codes", Play{Effect::upper_controls, 0}},
    EscCommand{"R", Shape::one, Value::choice, "international character set: #", Play{Effect::national_set}, country_choices},
    EscCommand{"C", Shape::page_length, Value::number, "page length # lines", Play{Effect::page_length_lines}, {}, 0, "page length # inches"},
    EscCommand{"N", Shape::one, Value::number, "skip over perforation: # lines", Play{Effect::skip_perforation}},
    EscCommand{"O", Shape::none, Value::fixed, "cancel skip over perforation", Play{Effect::skip_perforation, 0}},
    EscCommand{"l", Shape::one, Value::number, "left margin: # columns", Play{Effect::left_margin}},
    EscCommand{"Q", Shape::one, Value::number, "right margin: column #", Play{Effect::right_margin}},
    EscCommand{"U", Shape::one, Value::on_off, "unidirectional printing #", Play{Effect::none}, {}, '1'},
    EscCommand{"8", Shape::none, Value::fixed, "paper-out detector off", Play{Effect::none}},
    EscCommand{"9", Shape::none, Value::fixed, "paper-out detector on", Play{Effect::none}},
    EscCommand{"D", Shape::nul_list, Value::list, "horizontal tab stops: #", Play{Effect::none}},
    EscCommand{"B", Shape::nul_list, Value::list, "vertical tab stops: #", Play{Effect::none}},
    // Bit images: nL nH (ESC * m nL nH), then data whose length rule is not
    // confirmed, so the rest of the string counts as the data.
    EscCommand{"K", Shape::rest_data, Value::fixed, "graphics data", Play{Effect::unrendered}, {}, 0, {}, 2},
    EscCommand{"L", Shape::rest_data, Value::fixed, "graphics data", Play{Effect::unrendered}, {}, 0, {}, 2},
    EscCommand{"Y", Shape::rest_data, Value::fixed, "graphics data", Play{Effect::unrendered}, {}, 0, {}, 2},
    EscCommand{"Z", Shape::rest_data, Value::fixed, "graphics data", Play{Effect::unrendered}, {}, 0, {}, 2},
    EscCommand{"*", Shape::rest_data, Value::fixed, "graphics data", Play{Effect::unrendered}, {}, 0, {}, 3},
    EscCommand{":", Shape::three, Value::fixed, "copy the ROM characters to RAM", Play{Effect::none}},
    EscCommand{"%", Shape::one, Value::on_off, "user-defined character set #", Play{Effect::unmodelled}},
    // Its parameters vary; the characters it defines follow at least one of them.
    EscCommand{"&", Shape::rest_data, Value::fixed, "character data", Play{Effect::unrendered}, {}, 0, {}, 1},
    EscCommand{" ", Shape::one, Value::number, "intercharacter space #", Play{Effect::unmodelled}},
};

// Holds what differs from ESC/P 2 and therefore cannot sit in epson_escapes: the units of ESC 3, A
// and J, and the tables of ESC t. In Play the two numbers are a fraction of an inch, and a 0 on
// top stands for the parameter: ESC 3 with 36 feeds 36/216 = 1/6 inch, and ESC A with 12 feeds
// 12/72, the same distance. ESC 1 has no parameter and so carries its 7/72 whole.
constexpr std::array escp_escapes{
    EscCommand{"1", Shape::none, Value::fixed, "line spacing 7/72 inch", Play{Effect::line_spacing, 7, 72}},
    EscCommand{"3", Shape::one, Value::number, "line spacing #/216 inch", Play{Effect::line_spacing, 0, 216}},
    EscCommand{"A", Shape::one, Value::number, "line spacing #/72 inch", Play{Effect::line_spacing, 0, 72}},
    EscCommand{"J", Shape::one, Value::number, "one #/216 inch feed, no CR", Play{Effect::feed, 0, 216}},
    EscCommand{"g", Shape::none, Value::fixed, "15 cpi (not on FX printers)", Play{Effect::pitch, 15}},
    EscCommand{"t", Shape::one, Value::choice, "character table: #", Play{Effect::character_table}, table_choices_9pin},
};

// The same bytes mean other distances here than in escp_escapes: ESC 3 with 36 is 36/180 = 1/5
// inch, not 1/6, and 1/6 inch takes 30. ESC A counts in 1/60 inch, so 10 gives 1/6. Choosing the
// wrong family thus changes the line spacing without any error. The "(" entry only opens an
// extended command; the byte after it is described in escp2_extended.
constexpr std::array escp2_escapes{
    EscCommand{"3", Shape::one, Value::number, "line spacing #/180 inch", Play{Effect::line_spacing, 0, 180}},
    EscCommand{"+", Shape::one, Value::number, "line spacing #/360 inch", Play{Effect::line_spacing, 0, 360}},
    EscCommand{"A", Shape::one, Value::number, "line spacing #/60 inch", Play{Effect::line_spacing, 0, 60}},
    EscCommand{"J", Shape::one, Value::number, "one #/180 inch feed, no CR", Play{Effect::feed, 0, 180}},
    EscCommand{"g", Shape::none, Value::fixed, "15 cpi", Play{Effect::pitch, 15}},
    EscCommand{"w", Shape::one, Value::on_off, "double height #", Play{Effect::double_height}, {}, '1'},
    EscCommand{"t", Shape::one, Value::choice, "character table: #", Play{Effect::character_table}, table_choices_escp2, '3'},
    EscCommand{"(", Shape::extended, Value::fixed, "#", Play{Effect::none}},
};

// ESC ( c: "#" is filled in by the decoder from the parameter bytes.
constexpr std::array escp2_extended{
    SubCommand{'t', "assign #", Play{Effect::assign_table}},
};

// A table is identified by its two numbers together, as ISO 8859-1 shows with 1D and 10. Only
// italic and PC437 name a CharTable; the other entries keep the default of the struct, so they
// have a name to show but no layout of their own here.
constexpr std::array registered_table_list{
    RegisteredTable{0x00, 0x00, "italic", CharTable::italic}, RegisteredTable{0x01, 0x00, "PC437", CharTable::pc437},
    RegisteredTable{0x03, 0x00, "PC850"},  RegisteredTable{0x07, 0x00, "PC860"},
    RegisteredTable{0x08, 0x00, "PC863"},  RegisteredTable{0x09, 0x00, "PC865"},
    RegisteredTable{0x1D, 0x10, "ISO 8859-1"}, RegisteredTable{0x2C, 0x00, "PC858"},
};

// The position in the list is the bit number, lowest bit first, so the order must not change and
// there must be eight names for the eight bits. A parameter of 21 hex has bits 0 and 5 set and
// reads as 12 cpi with double width.
constexpr std::array master_select_bit_names{
    "12 cpi"sv, "proportional"sv, "condensed"sv, "emphasized"sv,
    "double-strike"sv, "double width"sv, "italic"sv, "underline"sv,
};

// ---- IBM Proprinter ---------------------------------------------------------

constexpr std::array ibm_escapes{
    EscCommand{":", Shape::none, Value::fixed, "12 cpi", Play{Effect::pitch, 12}},
    EscCommand{"\x0F", Shape::none, Value::fixed, "condensed", Play{Effect::condensed, 1}},
    EscCommand{"\x0E", Shape::none, Value::fixed, "double width for the current line", Play{Effect::double_width_line, 1}},
    EscCommand{"W", Shape::one, Value::on_off, "continuous double width #", Play{Effect::double_width}, {}, '1'},
    EscCommand{"E", Shape::none, Value::fixed, "emphasized on", Play{Effect::bold, 1}},
    EscCommand{"F", Shape::none, Value::fixed, "emphasized off", Play{Effect::bold, 0}},
    EscCommand{"G", Shape::none, Value::fixed, "double-strike on", Play{Effect::double_strike, 1}},
    EscCommand{"H", Shape::none, Value::fixed, "double-strike off", Play{Effect::double_strike, 0}},
    EscCommand{"-", Shape::one, Value::on_off, "underline #", Play{Effect::underline}, {}, '1'},
    EscCommand{"_", Shape::one, Value::on_off, "overline #", Play{Effect::unmodelled}},
    EscCommand{"0", Shape::none, Value::fixed, "line spacing 1/8 inch", Play{Effect::line_spacing, 1, 8}},
    EscCommand{"1", Shape::none, Value::fixed, "line spacing 7/72 inch", Play{Effect::line_spacing, 7, 72}},
    EscCommand{"A", Shape::one, Value::number, "store line spacing #/72 inch (set by ESC 2)", Play{Effect::store_spacing, 0, 72}},
    EscCommand{"2", Shape::none, Value::fixed, "line spacing stored by ESC A (1/6 inch if none)", Play{Effect::stored_spacing}},
    EscCommand{"3", Shape::one, Value::number, "line spacing #/216 inch", Play{Effect::line_spacing, 0, 216}},
    EscCommand{"J", Shape::one, Value::number, "one #/216 inch feed", Play{Effect::feed, 0, 216}},
    EscCommand{"5", Shape::one, Value::on_off, "CR also feeds a line: #", Play{Effect::auto_line_feed}, {}, '1'},
    EscCommand{"4", Shape::none, Value::fixed, "top of form at the current line", Play{Effect::top_of_form}},
    EscCommand{"C", Shape::page_length, Value::number, "form length # lines", Play{Effect::page_length_lines}, {}, 0, "form length # inches"},
    EscCommand{"N", Shape::one, Value::number, "skip perforation: # lines", Play{Effect::skip_perforation}},
    EscCommand{"O", Shape::none, Value::fixed, "cancel skip perforation", Play{Effect::skip_perforation, 0}},
    EscCommand{"X", Shape::two, Value::number, "left margin #, right margin # (0 keeps)", Play{Effect::margins}},
    EscCommand{"6", Shape::none, Value::fixed, "character set 2", Play{Effect::upper_controls, 1}},
    EscCommand{"7", Shape::none, Value::fixed, "character set 1", Play{Effect::upper_controls, 0}},
    EscCommand{"\\", Shape::counted, Value::count, "print the next # bytes as characters", Play{Effect::unrendered}},
    EscCommand{"^", Shape::one, Value::hex_byte, "print byte # as a character", Play{Effect::unrendered}},
    EscCommand{"R", Shape::none, Value::fixed, "clear all tabs", Play{Effect::none}},
    EscCommand{"P", Shape::one, Value::odd_on_off, "proportional #", Play{Effect::proportional}},
    EscCommand{"I", Shape::one, Value::number, "print mode #", Play{Effect::unmodelled}},
    EscCommand{"B", Shape::nul_list, Value::list, "vertical tab stops: #", Play{Effect::none}},
    EscCommand{"[", Shape::bracketed, Value::count, "#", Play{Effect::unmodelled}},
    EscCommand{"]", Shape::none, Value::fixed, "reverse line feed (Oki, Star)", Play{Effect::unmodelled}},
};

// ESC [ c n1 n2: "#" is the number of bytes that follow n1 n2.
constexpr std::array ibm_bracketed{
    SubCommand{'@', "double height / width mode, # bytes", Play{Effect::unmodelled}},
    SubCommand{'K', "set initial conditions (IBM 2391+ only), # bytes", Play{Effect::unmodelled}},
};

// ---- HP PCL 5 ---------------------------------------------------------------

constexpr std::array two_character_pcl{
    EscCommand{"E", Shape::none, Value::fixed, "reset", Play{Effect::reset}},
    EscCommand{"9", Shape::none, Value::fixed, "clear the left and right margins", Play{Effect::clear_margins}},
    EscCommand{"=", Shape::none, Value::fixed, "half-line feed", Play{Effect::half_line_feed}},
};

// These are the values that stand before the O in ESC &l#O, so ESC &l1O is landscape.
constexpr std::array orientation_choices{Choice{0, "portrait"}, Choice{1, "landscape"},
                                         Choice{2, "reverse portrait"}, Choice{3, "reverse landscape"}};
// The values have gaps, from 3 to 26, so a size has to be found by its value and not by its index.
constexpr std::array page_size_choices{Choice{1, "executive"}, Choice{2, "letter"}, Choice{3, "legal"},
                                       Choice{26, "A4"}};
// The values combine like two bits: 1 makes CR feed a line, 2 makes LF and FF return the carriage,
// and 3 does both. This decides whether a LINE of a single CR or LF still starts a new row at the
// left margin.
constexpr std::array termination_choices{Choice{0, "normal"}, Choice{1, "CR = CR+LF"},
                                         Choice{2, "LF = CR+LF, FF = CR+FF"},
                                         Choice{3, "CR = CR+LF, LF = CR+LF, FF = CR+FF"}};
// The entries are not in numeric order, 4 stands before 2, which is harmless as long as they are
// looked up by value.
constexpr std::array pitch_mode_choices{Choice{0, "10 cpi"}, Choice{4, "12 cpi (elite)"},
                                        Choice{2, "16.5-16.7 cpi (compressed)"}};
// Here 0 means on and 1 means off, the reverse of the usual switch, so the command takes this list
// of choices and not Value::on_off, which would describe it the wrong way round.
constexpr std::array wrap_choices{Choice{0, "on"}, Choice{1, "off"}};
// Shared by the primary and the secondary font. Only the primary command has an effect in the
// model.
constexpr std::array spacing_choices{Choice{0, "fixed"}, Choice{1, "proportional"}};
// Only these single styles are named; the values have gaps, so 2 is not in the list.
constexpr std::array style_choices{Choice{0, "upright"}, Choice{1, "italic"}, Choice{4, "condensed"},
                                   Choice{8, "compressed"}};
// The value 0 is the normal weight, which is why ESC (s0B is the cure for bold that print_findings
// names for this family.
constexpr std::array weight_choices{Choice{0, "medium"}, Choice{3, "bold"}};
// Serves both fonts, and in both the typeface has no effect in the model: pitch, style and weight
// have commands of their own.
constexpr std::array typeface_pcl_choices{Choice{0, "Line Printer"}, Choice{3, "Courier"},
                                          Choice{6, "Letter Gothic"}};

// The font commands of ESC (s; ESC )s has the same for the secondary font.
constexpr std::array pcl_command_list{
    PclCommand{'&', 'l', 'O', Value::choice, "orientation: #", Play{Effect::orientation}, orientation_choices},
    PclCommand{'&', 'l', 'D', Value::number, "# lines per inch", Play{Effect::lines_per_inch}},
    PclCommand{'&', 'l', 'C', Value::number, "vertical motion index #/48 inch", Play{Effect::line_spacing, 0, 48}},
    PclCommand{'&', 'l', 'P', Value::number, "page length # lines", Play{Effect::page_length_lines}},
    PclCommand{'&', 'l', 'E', Value::number, "top margin # lines", Play{Effect::top_margin}},
    PclCommand{'&', 'l', 'F', Value::number, "text length # lines", Play{Effect::text_length}},
    PclCommand{'&', 'l', 'L', Value::on_off, "perforation skip #", Play{Effect::unmodelled}},
    PclCommand{'&', 'l', 'A', Value::choice, "page size: #", Play{Effect::unmodelled}, page_size_choices},
    PclCommand{'&', 'a', 'L', Value::number, "left margin: column #", Play{Effect::left_margin}},
    PclCommand{'&', 'a', 'M', Value::number, "right margin: column #", Play{Effect::right_margin}},
    PclCommand{'&', 'a', 'C', Value::number, "move to column #", Play{Effect::unmodelled}},
    PclCommand{'&', 'a', 'R', Value::number, "move to row #", Play{Effect::unmodelled}},
    PclCommand{'&', 'k', 'G', Value::choice, "line termination: #", Play{Effect::line_termination}, termination_choices},
    PclCommand{'&', 'k', 'S', Value::choice, "pitch mode: #", Play{Effect::pitch_mode}, pitch_mode_choices},
    PclCommand{'&', 'k', 'H', Value::number, "horizontal motion index #/120 inch", Play{Effect::character_spacing, 0, 120}},
    PclCommand{'&', 'd', 'D', Value::fixed, "automatic underline on", Play{Effect::underline, 1}},
    PclCommand{'&', 'd', '@', Value::fixed, "automatic underline off", Play{Effect::underline, 0}},
    PclCommand{'&', 's', 'C', Value::choice, "end-of-line wrap #", Play{Effect::unmodelled}, wrap_choices},
    PclCommand{'(', 's', 'P', Value::choice, "spacing: #", Play{Effect::proportional}, spacing_choices},
    PclCommand{'(', 's', 'H', Value::number, "pitch # cpi", Play{Effect::pitch}},
    PclCommand{'(', 's', 'V', Value::number, "height # points", Play{Effect::none}},
    PclCommand{'(', 's', 'S', Value::choice, "style: #", Play{Effect::pcl_style}, style_choices},
    PclCommand{'(', 's', 'B', Value::choice, "stroke weight: #", Play{Effect::pcl_weight}, weight_choices},
    PclCommand{'(', 's', 'T', Value::choice, "typeface: #", Play{Effect::none}, typeface_pcl_choices},
    PclCommand{'(', 's', 'W', Value::count, "download character, # data bytes", Play{Effect::unrendered}, {}, true},
    PclCommand{')', 's', 'P', Value::choice, "secondary font spacing: #", Play{Effect::none}, spacing_choices},
    PclCommand{')', 's', 'H', Value::number, "secondary font pitch # cpi", Play{Effect::none}},
    PclCommand{')', 's', 'V', Value::number, "secondary font height # points", Play{Effect::none}},
    PclCommand{')', 's', 'S', Value::choice, "secondary font style: #", Play{Effect::none}, style_choices},
    PclCommand{')', 's', 'B', Value::choice, "secondary font stroke weight: #", Play{Effect::none}, weight_choices},
    PclCommand{')', 's', 'T', Value::choice, "secondary font typeface: #", Play{Effect::none}, typeface_pcl_choices},
    PclCommand{')', 's', 'W', Value::count, "font header, # data bytes", Play{Effect::unrendered}, {}, true},
    PclCommand{'*', 'b', 'W', Value::count, "raster data, # data bytes", Play{Effect::unrendered}, {}, true},
};

// The id is the text that follows "ESC (", number and letter together, so "0U" and "10U" are
// different sets although both end alike. Three entries name a CharTable: Roman-8 and ASCII lead
// to the box drawing findings, and PC-8 is the cure offered for them. The other two keep the
// default of the struct.
constexpr std::array symbol_set_list{
    SymbolSet{"10U", "PC-8 (code page 437)", CharTable::pc437}, SymbolSet{"12U", "PC-850"}, SymbolSet{"8U", "Roman-8", CharTable::roman8},
    SymbolSet{"0U", "ASCII", CharTable::ascii_only}, SymbolSet{"19U", "Windows Latin 1"},
};

// ---- Diablo 630 / Qume ------------------------------------------------------

constexpr std::array diablo_escapes{
    EscCommand{"\x0D" "P", Shape::none, Value::fixed, "initialize printer (Qume)", Play{Effect::reset}},
    EscCommand{"\x1A" "I", Shape::none, Value::fixed, "initialize printer (Qume)", Play{Effect::reset}},
    EscCommand{"\x1E", Shape::one, Value::less_one, "line spacing #/48 inch", Play{Effect::line_spacing, 0, 48}},
    EscCommand{"\x1F", Shape::one, Value::less_one, "character spacing #/120 inch", Play{Effect::character_spacing, 0, 120}},
    EscCommand{"S", Shape::none, Value::fixed, "the font's own character spacing", Play{Effect::default_spacing}},
    EscCommand{"\x0C", Shape::one, Value::number, "# lines per page, top of form here", Play{Effect::page_length_lines}},
    EscCommand{"9", Shape::none, Value::fixed, "left margin at the current position", Play{Effect::unmodelled}},
    EscCommand{"0", Shape::none, Value::fixed, "right margin at the current position", Play{Effect::unmodelled}},
    EscCommand{"1", Shape::none, Value::fixed, "set a tab stop", Play{Effect::none}},
    EscCommand{"2", Shape::none, Value::fixed, "clear all tab stops", Play{Effect::none}},
    EscCommand{"8", Shape::none, Value::fixed, "clear one tab stop", Play{Effect::none}},
    EscCommand{"\x09", Shape::one, Value::less_one, "move to column #", Play{Effect::unmodelled}},
    EscCommand{"\x0B", Shape::one, Value::less_one, "move to line #", Play{Effect::unmodelled}},
    EscCommand{"O", Shape::none, Value::fixed, "bold on, up to the next CR", Play{Effect::bold_to_cr}},
    EscCommand{"W", Shape::none, Value::fixed, "shadow on, up to the next CR", Play{Effect::bold_to_cr}},
    EscCommand{"&", Shape::none, Value::fixed, "bold and shadow off", Play{Effect::end_modes}},
    EscCommand{"E", Shape::none, Value::fixed, "underscore on, up to CR or paper motion", Play{Effect::underline_to_cr}},
    EscCommand{"R", Shape::none, Value::fixed, "underscore off", Play{Effect::underline, 0}},
    EscCommand{"X", Shape::none, Value::fixed, "end all word-processing modes", Play{Effect::end_modes}},
    EscCommand{"\x0A", Shape::none, Value::fixed, "reverse line feed", Play{Effect::unmodelled}},
    EscCommand{"D", Shape::none, Value::fixed, "negative line feed", Play{Effect::unmodelled}},
    EscCommand{"U", Shape::none, Value::fixed, "half line feed", Play{Effect::half_line_feed}},
    EscCommand{"\x08", Shape::none, Value::fixed, "move left 1/120 inch", Play{Effect::unmodelled}},
};

// The index is the byte itself, so entry 1B hex, the 28th, is ESC. A name left out or moved would
// mislabel the bytes after it. DEL lies outside the range at 7F and is handled by
// ascii_control_name.
constexpr std::array<std::string_view, 32> ascii_names{
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",
};

// The members are, in order, the family's own controls, the shared controls, its own escapes, the
// shared escapes, the subcommands and a flag. Plain ASCII fills the first only, so ESC is known to
// it as a control code but no sequence after it is.
constexpr FamilyCodes ascii_codes{ascii_controls, {}, {}, {}, {}, false};
// Own lists stand before shared ones. The Epson escapes are split in two so that the commands both
// families have in common are written once and the ones with other units or tables are kept apart.
constexpr FamilyCodes escp_codes{epson_controls, printer_controls, escp_escapes, epson_escapes, {}, false};
// Differs from escp_codes in its own escapes and in the subcommands, which describe what may
// follow ESC (. The other lists are the same arrays, which is why table_faults has to remember
// what it has checked.
constexpr FamilyCodes escp2_codes{epson_controls, printer_controls, escp2_escapes, epson_escapes, escp2_extended, false};
// Shares no escapes with Epson, although many look alike. ESC 5 turns italic off there and makes
// CR feed a line here, and ESC 2 uses the spacing stored by ESC A, so borrowing the Epson list
// would give wrong meanings.
constexpr FamilyCodes ibm_codes{ibm_controls, printer_controls, ibm_escapes, {}, ibm_bracketed, false};
// The only family with the last flag set. Its two-character escapes are listed here; the commands
// with a group and a terminator are in pcl_command_list and reached through pcl_commands().
constexpr FamilyCodes pcl_codes{pcl_controls, printer_controls, two_character_pcl, {}, {}, true};
// There is no control list of its own, so its control codes all come from printer_controls, where
// SO, SI, DC2 and DC4 are absent.
constexpr FamilyCodes diablo_codes{{}, printer_controls, diablo_escapes, {}, {}, false};

}  // namespace

// Returns a reference to a constant that lives as long as the program, so callers may keep it.
// There is no default label, which lets a compiler warn when a family is added to the enumeration
// and forgotten here.
const FamilyCodes& family_codes(Family family) {
    switch (family) {
    case Family::ascii: break;
    case Family::escp: return escp_codes;
    case Family::escp2: return escp2_codes;
    case Family::ibm: return ibm_codes;
    case Family::pcl: return pcl_codes;
    case Family::diablo: return diablo_codes;
    }
    // Reached for ASCII and for a value outside the enumeration, so the function returns a valid
    // set of tables in every case.
    return ascii_codes;
}

// Gives the standard name whatever the printer family makes of the byte. It also covers codes that
// no table describes, such as NUL or SUB. A printing byte, for example 41, and the range from 80
// up give an empty name.
std::string_view ascii_control_name(std::uint8_t byte) {
    if (byte < ascii_names.size()) return ascii_names[byte];
    return byte == 0x7F ? "DEL" : "";
}

// These four functions hand out views of constant arrays, not copies, so the results stay valid
// and cost nothing to fetch. The order of the entries is kept, which matters for the master select
// bits.
std::span<const PclCommand> pcl_commands() { return pcl_command_list; }
std::span<const SymbolSet> pcl_symbol_sets() { return symbol_set_list; }
std::span<const std::string_view> master_select_bits() { return master_select_bit_names; }
std::span<const RegisteredTable> registered_tables() { return registered_table_list; }

// ---- integrity --------------------------------------------------------------

namespace {

// Counts every "#", since each one marks a place where a value is put into the text.
std::size_t marks(std::string_view meaning) { return static_cast<std::size_t>(std::count(meaning.begin(), meaning.end(), '#')); }

// How many "#" a meaning needs for the value it takes.
std::size_t marks_needed(Value value, Shape shape) {
    // A fixed command has no value to show, so its meaning may do without a mark.
    if (value == Value::fixed) return 0;
    // Only the two-byte shape shows two values, as in "left margin #, right margin #". A list or a
    // counted block is shown as one piece and needs a single mark however many bytes it has.
    return shape == Shape::two ? 2 : 1;
}

// A byte or a key as the fault lines name it: "1B 33" style hex.
std::string key_hex(std::string_view key) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::string text;
    for (const char ch : key) {
        // A plain char may be signed. Without this cast a byte from 80 up could become negative,
        // and the shift would then index outside the digits.
        const auto byte = static_cast<std::uint8_t>(ch);
        // The space goes before every byte but the first, so there is none at the end: the key 0D
        // 50 reads "0D 50", and an empty key gives an empty text.
        if (!text.empty()) text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Reports a value that stands twice in one list of choices, where two names would compete for the
// same parameter.
void choice_faults(std::string_view name, std::string_view entry, std::span<const Choice> choices,
                   std::vector<std::string>& faults) {
    // Comparing each entry only with those before it reports a pair once and never compares an
    // entry with itself. A value listed three times gives three lines, one for each pair.
    for (std::size_t i = 0; i < choices.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (choices[j].value == choices[i].value)
                faults.push_back(std::string(name) + ": " + std::string(entry) + ": the choice " +
                                 std::to_string(choices[i].value) + " is listed twice");
}

// Catches a meaning that would drop its parameter silently when shown to the user. It asks for at
// least the needed number of marks, so extra ones pass, and with a need of 0 it reports nothing.
void value_fault(std::string_view name, std::string_view entry, std::string_view meaning, std::size_t needed,
                 std::vector<std::string>& faults) {
    if (marks(meaning) < needed)
        faults.push_back(std::string(name) + ": " + std::string(entry) + ": the meaning \"" + std::string(meaning) +
                         "\" takes a value and does not show it");
}

// One search serves tables of different entry types: the caller supplies the test for a clash and
// the function that names an entry. The test is called with the earlier entry first, and that
// order matters where the relation is not symmetric, as with escape keys.
template <typename Entry, typename Same>
void shadow_faults(std::string_view name, std::span<const Entry> table, Same shadows, std::vector<std::string>& faults,
                   std::string (*entry_name)(const Entry&)) {
    for (std::size_t i = 0; i < table.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (shadows(table[j], table[i])) {
                // Names both entries, so the line can be acted on without searching the table. The
                // text is copied into the fault, so nothing in it depends on the name that was
                // passed in.
                faults.push_back(std::string(name) + ": " + entry_name(table[i]) + " is shadowed by the earlier " +
                                 entry_name(table[j]));
                // One line for each hidden entry is enough. The inner loop starts at the front, so
                // the entry named is the earliest that hides it.
                break;
            }
}

// The byte is wrapped in a string of length one and not passed as text, so that a zero byte would
// still be named as 00.
std::string control_name(const ControlCode& code) { return key_hex(std::string(1, static_cast<char>(code.byte))); }
// The key goes out in hex because some keys hold control bytes that cannot be printed: the Qume
// reset reads "ESC 0D 50".
std::string escape_name(const EscCommand& command) { return "ESC " + key_hex(command.key); }
// Writes the command the way a user would type it, with # for the number: "ESC &l#O". Starting
// from a std::string matters, since adding two plain chars would add their codes.
std::string pcl_name(const PclCommand& command) {
    return std::string("ESC ") + command.parameterised + command.group + "#" + command.terminator;
}
// Turns the view into a string, because shadow_faults expects a naming function with this return
// type.
std::string symbol_name(const SymbolSet& set) { return std::string(set.id); }
std::string sub_name(const SubCommand& sub) { return key_hex(std::string(1, static_cast<char>(sub.byte))); }

// Takes the second list by value and moves its strings over, so passing a temporary result, as
// table_faults does, copies no text.
void append(std::vector<std::string>& to, std::vector<std::string> more) {
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

// A control code is a single byte, so two entries clash only when their bytes are equal. The entry
// type is written out in the call, and the lambda's type is deduced.
std::vector<std::string> control_table_faults(std::string_view name, std::span<const ControlCode> table) {
    std::vector<std::string> faults;
    shadow_faults<ControlCode>(
        name, table, [](const ControlCode& a, const ControlCode& b) { return a.byte == b.byte; }, faults, control_name);
    return faults;
}

// Checks one table alone. A key that also occurs in another list of the same family is not
// reported, which leaves a family free to override a shared entry.
std::vector<std::string> escape_table_faults(std::string_view name, std::span<const EscCommand> table) {
    std::vector<std::string> faults;
    // The test is for a prefix, not for equality. An earlier key "E" would match the start of a
    // later "EX", which could then not be reached; equal keys count as well. The longer key placed
    // first is no fault, so where one key begins another, the longer one has to be listed earlier.
    shadow_faults<EscCommand>(
        name, table, [](const EscCommand& a, const EscCommand& b) { return b.key.starts_with(a.key); }, faults,
        escape_name);
    for (const EscCommand& command : table) {
        // Built once and used in each message about this entry.
        const std::string entry = escape_name(command);
        value_fault(name, entry, command.meaning, marks_needed(command.value, command.shape), faults);
        // ESC C counts in lines or in inches, and each form has its own meaning. The first was
        // checked above; this is the second, and it too must show its number.
        if (command.shape == Shape::page_length) value_fault(name, entry, command.other_meaning, 1, faults);
        // A command that names its value from a list needs that list, or the value could not be
        // named.
        if (command.value == Value::choice && command.choices.empty())
            faults.push_back(std::string(name) + ": " + entry + ": a choice with no choices");
        // Called for every command; an empty list passes without a fault.
        choice_faults(name, entry, command.choices, faults);
    }
    return faults;
}

// The table holds the commands with a group and a terminator, for which there is no family name to
// pass, so the faults carry a fixed one.
std::vector<std::string> pcl_table_faults(std::span<const PclCommand> table) {
    std::vector<std::string> faults;
    // Three characters identify a command, the two after ESC and the terminator, and all must
    // agree for a clash. The S of ESC (s and that of ESC &k are therefore two commands, and so are
    // ESC (s#S and ESC )s#S for the two fonts.
    shadow_faults<PclCommand>(
        "PCL commands", table,
        [](const PclCommand& a, const PclCommand& b) {
            return a.parameterised == b.parameterised && a.group == b.group && a.terminator == b.terminator;
        },
        faults, pcl_name);
    for (const PclCommand& command : table) {
        // These commands have no shape, and they take one number each, so Shape::one stands in and
        // asks for one mark. Fixed commands such as the underline switch still need none.
        value_fault("PCL commands", pcl_name(command), command.meaning, marks_needed(command.value, Shape::one), faults);
        choice_faults("PCL commands", pcl_name(command), command.choices, faults);
    }
    return faults;
}

// Runs the checks over the tables that the decoder data consists of and collects the faults as
// text. An empty result means that none was found. The registered tables and the master select
// names are not covered here.
std::vector<std::string> table_faults() {
    std::vector<std::string> faults;
    std::vector<const void*> checked;  // tables that several families share are checked once
    // Tells tables apart by the address of their first entry, not by their contents. The call also
    // records the table, so it must be made only for a table that is then checked. A list shared
    // by several families is reported under the name of the first one met: printer_controls serves
    // five.
    const auto first_time = [&](const void* table) {
        if (std::find(checked.begin(), checked.end(), table) != checked.end()) return false;
        checked.push_back(table);
        return true;
    };
    for (const FamilyName& family : printer_families()) {
        // A reference is enough, since the tables outlive the loop.
        const FamilyCodes& codes = family_codes(family.family);
        const std::string name(family.key);
        // Own and shared lists are checked one by one, so the LF and FF that the PCL list words
        // anew are not reported against printer_controls. The test for an empty list comes first,
        // because an empty one may have a null address that would be recorded as if it were a
        // table.
        for (const auto table : {codes.controls, codes.shared_controls})
            if (!table.empty() && first_time(table.data())) append(faults, control_table_faults(name + " controls", table));
        // The same for the escapes. ESC/P and ESC/P 2 share one list, and it is examined on the
        // first of the two only.
        for (const auto table : {codes.escapes, codes.shared})
            if (!table.empty() && first_time(table.data())) append(faults, escape_table_faults(name + " escapes", table));
        // Few families have subcommands, and the others leave the list empty.
        if (!codes.subcommands.empty() && first_time(codes.subcommands.data())) {
            shadow_faults<SubCommand>(
                name + " subcommands", codes.subcommands,
                [](const SubCommand& a, const SubCommand& b) { return a.byte == b.byte; }, faults, sub_name);
            // The marks are demanded whatever the entry is, since "#" here stands for something
            // taken from the bytes that follow, such as the count after ESC [.
            for (const SubCommand& sub : codes.subcommands)
                value_fault(name + " subcommands", sub_name(sub), sub.meaning, 1, faults);
        }
    }
    // The PCL commands are not part of FamilyCodes, so the loop does not reach them; they are
    // checked here, once.
    append(faults, pcl_table_faults(pcl_commands()));
    // Ids are compared as a whole and not by prefix, because an id is complete with its letter.
    shadow_faults<SymbolSet>(
        "PCL symbol sets", pcl_symbol_sets(), [](const SymbolSet& a, const SymbolSet& b) { return a.id == b.id; },
        faults, symbol_name);
    return faults;
}

}  // namespace notation::codes
