/*
 * Sends a picture job through its text form and back: picture_request writes the job as text,
 * read_picture_request rebuilds it, and the rebuilt job must equal the first field by field. A
 * second test hands the reader texts that must yield no job at all.
 */
#include "app/picture_request.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PictureRequest, ThePagesAndTheLegendReachTheDrawingProgramAsTheyWere) {
    app::PictureJob job;
    job.model.family = notation::Family::escp2;
    job.model.paper = notation::Paper::a4;
    notation::PlacedChar placed;
    // The sum is 0.58333... without end, so a writer that kept too few digits would give back a
    // neighbouring double and fail the exact comparison below.
    placed.x = 0.25 + 1.0 / 3;  // no short decimal form
    placed.y = 65.0 / 6;
    placed.width = 7.0 / 120;
    placed.code = 0xCD;
    placed.table = notation::codes::CharTable::italic;
    placed.style.bold = placed.style.underline = placed.style.condensed = true;
    placed.pitch = 16.67;
    placed.spacing = 1.0 / 8;
    // The second page has no characters and its sides swapped: an empty page must keep both its
    // place in the list and its own size.
    job.model.pages = {notation::Page{{placed, placed}, 8.27, 11.69}, notation::Page{{}, 11.69, 8.27}};
    job.assumptions = {"Printer family: Epson ESC/P 2 (escp2); paper: A4", "second line"};
    job.not_rendered = {"graphics data, 7 bytes (INIT byte 3)"};
    job.path = "a page.pdf";
    job.kind = app::PictureKind::pdf;

    const std::optional<app::PictureJob> read = app::read_picture_request(app::picture_request(job));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->path, job.path);
    EXPECT_EQ(read->kind, job.kind);
    EXPECT_EQ(read->model.family, job.model.family);
    EXPECT_EQ(read->model.paper, job.model.paper);
    EXPECT_EQ(read->assumptions, job.assumptions);
    EXPECT_EQ(read->not_rendered, job.not_rendered);
    ASSERT_EQ(read->model.pages.size(), 2u);
    EXPECT_EQ(read->model.pages[1].width, 11.69);
    EXPECT_TRUE(read->model.pages[1].chars.empty());
    ASSERT_EQ(read->model.pages[0].chars.size(), 2u);
    const notation::PlacedChar& back = read->model.pages[0].chars[1];
    EXPECT_EQ(back.x, placed.x);  // exactly: the dots stand where the model put them
    EXPECT_EQ(back.y, placed.y);
    EXPECT_EQ(back.width, placed.width);
    EXPECT_EQ(back.code, placed.code);
    EXPECT_EQ(back.table, placed.table);
    EXPECT_EQ(back.style, placed.style);
    EXPECT_EQ(back.pitch, placed.pitch);
    EXPECT_EQ(back.spacing, placed.spacing);
}

TEST(PictureRequest, WhatIsNoRequestIsRefused) {
    // Empty text, a first line alone, a foreign first line, and a first line followed only by a
    // path and one row of numbers: each must give an empty optional.
    for (const std::string_view text : {"", "kvxcfg-picture 1\n", "something else\n", "kvxcfg-picture 1\nx.png\n0 1 0 1\n"})
        EXPECT_FALSE(app::read_picture_request(text)) << text;
}

}  // namespace
