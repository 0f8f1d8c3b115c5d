#include "engine/cp1252.h"
#include "engine/eventrec.h"
#include "engine/recordtext.h"

#include <gtest/gtest.h>

using namespace kalvor;

TEST(RecordText, RoundTripsWhatWindows1252CanHold) {
    const std::string texts[] = {
        "plain ASCII", "Caf\u00e9 \u00fcber \u00ff",
        "\u20ac5 \u2014 \u201cquoted\u201d \u2026 \u0160\u017e\u0178 \u2122",
        "\u0081\u009d", // the unassigned bytes keep their own number
    };
    for (const std::string& text : texts) {
        std::array<char, 50> field{};
        EXPECT_TRUE(storeFieldText(field, text)) << text;
        EXPECT_EQ(fieldText(field), text);
    }
    std::array<char, 4> field{};
    EXPECT_TRUE(storeFieldText(field, "\u20ac\u00e9"));
    EXPECT_EQ(std::string(field.data(), field.size()), "\x80\xe9  ");
    // Longer than the field: cut, and told by how many bytes.
    const FieldFit fit = storeFieldText(field, "abc\u20ac\u00e9f");
    EXPECT_FALSE(fit);
    EXPECT_TRUE(fit.lossless);
    EXPECT_EQ(fit.excess, 2u);
    const std::string quoted = "\x93x\x94";
    EXPECT_EQ(fieldText(std::span<const char>(quoted.data(), quoted.size())), "\u201cx\u201d");
}

TEST(RecordText, WhatWindows1252CannotHoldIsStoredAsAQuestionMark) {
    const std::pair<std::string, std::string> cases[] = {
        {"\u65e5\u672c", "??"},
        {"a\U0001F600b", "a?b"}, // one character, however many bytes
        {"\u0080", "?"},         // a C1 control that 0x80 does not stand for
    };
    for (const auto& [text, bytes] : cases) {
        std::array<char, 3> field{};
        EXPECT_FALSE(storeFieldText(field, text));
        EXPECT_EQ(trimmedText(field), bytes);
    }
    EXPECT_EQ(utf8ToCp1252("\u65e5"), "?");
}

TEST(RecordText, LineBreaksOfTheFileAndOfAnEditBox) {
    EXPECT_EQ(withCrLf("one\ntwo\n"), "one\r\ntwo\r\n");
    EXPECT_EQ(withLineFeeds("one\r\ntwo\r\n"), "one\ntwo\n");
    EXPECT_EQ(withLineFeeds("lone\rcr"), "lone\rcr");
}

// Carrying an event out reads the style from the field's first byte, the editor from the trimmed
// field; both take the directory after the trimmed field's first character.
TEST(RecordText, RunProgramSettingsAsTheRunnerAndTheEditorReadThem) {
    struct Case {
        std::string stored;
        int runnerStyle, editorStyle;
        std::string directory;
    };
    const Case cases[] = {
        {"1/tmp/work", 1, 1, "/tmp/work"}, {"2", 2, 2, ""},           {"", 0, 0, ""},
        {"  2/srv  ", 0, 2, "/srv"},       {"x/home", 0, 0, "/home"}, {"7\xe9t\xe9", 7, 7, "\u00e9t\u00e9"},
    };
    for (const Case& c : cases) {
        eventrec r;
        assignText(r.extra, c.stored);
        const ProgramSettings runner = readProgramSettings(r.extra, StyleDigitAt::FieldStart);
        const ProgramSettings editor = readProgramSettings(r.extra, StyleDigitAt::TrimmedStart);
        EXPECT_EQ(runner.styleDigit, c.runnerStyle) << c.stored;
        EXPECT_EQ(editor.styleDigit, c.editorStyle) << c.stored;
        EXPECT_EQ(runner.directory, c.directory) << c.stored;
        EXPECT_EQ(editor.directory, c.directory) << c.stored;
    }
    eventrec r;
    EXPECT_TRUE(storeFieldText(r.extra, programSettingsText(1, "C:\\TEMP")));
    EXPECT_EQ(trimmedText(r.extra), "1C:\\TEMP");
}
