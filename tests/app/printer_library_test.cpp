/*
 * Checks the shipped definition files, the tag lines inside them and the lookup of a printer by
 * name. The first test takes each file the whole way: its tags give the family, the file is
 * applied to settings filled with a marker, and each slot's bytes are then decoded with that
 * family. The other two tests work on literals and read no files.
 */
#include "app/printer_library.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "core/text.hpp"
#include "notation/definition_file.hpp"
#include "notation/printer_codes.hpp"
#include "notation/printer_string.hpp"

namespace {

namespace fs = std::filesystem;

// The library as the project ships it.
std::vector<fs::path> shipped_files() {
    std::vector<fs::path> files;
    // Takes every entry without a filter, so a stray file fails the extension check below. The
    // iterator's order is unspecified; no check may depend on it.
    for (const fs::directory_entry& entry : fs::directory_iterator(KVXCFG_PRINTERS_DIR)) files.push_back(entry.path());
    return files;
}

// Settings whose 13 slots all hold FF FF FF, a value no library file gives.
core::Settings marked_settings() {
    core::Settings settings;
    // Start and end are equal: the string area is empty before the first slot is stored.
    settings.header.strings_start = 0x0A40;
    settings.header.strings_end = 0x0A40;
    // The same value is stored as bytes and as the text "FF FF FF", which the test below looks
    // for; the literals have to stay alike.
    const std::vector<std::uint8_t> mark{0xFF, 0xFF, 0xFF};
    for (std::size_t slot = 0; slot < core::slot_count; ++slot)
        core::store_slot(settings, core::slot_at(slot), core::counted_string(mark), "FF FF FF");
    return settings;
}

TEST(PrinterLibrary, EveryShippedFileLoadsAndDecodesWithItsFamily) {
    const std::vector<fs::path> files = shipped_files();
    // Without a minimum, an empty directory would pass, since the loop would check nothing.
    EXPECT_GE(files.size(), 10u);
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        EXPECT_EQ(path.extension(), ".KVX");
        const std::string stem = path.stem().string();
        EXPECT_LE(stem.size(), 8u) << "an 8.3 name";
        EXPECT_EQ(stem, core::upper_case(stem));

        // Each line fits one read of the loader and one row of the screen.
        std::ifstream lines(path);
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;

        const notation::DefinitionTags tags = app::read_definition_tags(path.string());
        const std::optional<notation::Family> family = notation::find_family(tags.family);
        // Has to stop the test here: *family is used further down.
        ASSERT_TRUE(family.has_value()) << "family '" << tags.family << "'";
        EXPECT_FALSE(tags.title.empty());

        notation::DefinitionFile opened;
        // Opening and applying both return an optional that holds a value on failure.
        ASSERT_FALSE(notation::open_definition_file(path.string(), opened).has_value());
        core::Settings settings = marked_settings();
        ASSERT_FALSE(notation::apply_definition_file(opened, settings).has_value());

        for (std::size_t slot = 0; slot < core::slot_count; ++slot) {
            const std::string& text = settings.texts[slot];
            EXPECT_NE(text, "FF FF FF") << "slot " << slot << " is not set by the file";
            EXPECT_LE(text.size(), core::max_string_bytes) << text;
            const auto bytes = core::slot_bytes(settings.header.slot_lengths, settings.area, core::slot_at(slot));
            EXPECT_LE(bytes.size(), core::max_string_bytes);
            // Decoding under the file's own family ties the tag to the codes: a wrong tag can show
            // up as unknown or incomplete pieces.
            for (const notation::Piece& piece : notation::decode_printer_string(bytes, *family)) {
                EXPECT_NE(piece.kind, notation::PieceKind::unknown) << text << ": " << piece.mnemonic;
                EXPECT_NE(piece.kind, notation::PieceKind::incomplete) << text << ": " << piece.mnemonic;
            }
        }
    }
}

// nullopt means the line does not carry this tag, while "" means the tag is there without a value.
// The tag's name is matched in any case and must run up to the colon, so "families" is no match.
// Blanks around the value are dropped: "*family:pcl  " gives "pcl".
TEST(PrinterLibrary, TagsAreCommentLinesNamingThem) {
    const struct {
        std::string_view line;
        std::optional<std::string> family;
    } cases[] = {
        {"* family: escp", "escp"},
        {"*family:pcl  ", "pcl"},
        {"* Family:   ibm", "ibm"},
        {"* family:", ""},
        {"* families: escp", std::nullopt},
        {"* title: escp", std::nullopt},
        {" * family: escp", std::nullopt},  // no comment: the star is not first
        {"family: escp", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(notation::definition_tag(c.line, "family"), c.family) << c.line;
}

// The name must be whole: "eps1" does not find EPS10, unlike a shortened long option. Only the KVX
// extension may follow it, and a path such as "../EPS10" is no name.
TEST(PrinterLibrary, APrinterIsNamedInAnyCaseWithOrWithoutItsExtension) {
    const std::vector<app::LibraryFile> library{{"EPS10", "/lib/EPS10.KVX"}, {"PCLPORT", "/lib/PCLPORT.KVX"}};
    const struct {
        std::string_view name;
        const char* path;  // nullptr: no such printer
    } cases[] = {
        {"eps10", "/lib/EPS10.KVX"}, {"EPS10.KVX", "/lib/EPS10.KVX"}, {"PclPort.kvx", "/lib/PCLPORT.KVX"},
        {"eps1", nullptr},           {"EPS10.TXT", nullptr},          {"../EPS10", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const app::LibraryFile* found = app::find_printer(library, c.name);
        if (!c.path) {
            EXPECT_EQ(found, nullptr) << c.name;
        } else {
            // Stops before the next line would follow a null pointer.
            ASSERT_NE(found, nullptr) << c.name;
            EXPECT_EQ(found->path, c.path) << c.name;
        }
    }
    EXPECT_EQ(app::printer_names(library), "EPS10, PCLPORT");
}

}  // namespace
