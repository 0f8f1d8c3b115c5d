/*
 * Checks the 2065-byte event record layout and its text helpers, plus list keys, data-folder paths
 * and leading-number parsing.
 */
#include "engine/eventrec.h"
#include "engine/listkey.h"
#include "engine/numbertext.h"
#include "support/datadir.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace kalvor;

namespace {

eventrec sampleRecord() {
    eventrec r;
    assignText(r.desc, "Desc");
    assignText(r.txt, "Body");
    r.rep = 0x1234;
    r.occ = -2;
    r.when = 35424.9375; // 1996-12-25 22:30
    assignText(r.extra, "1/tmp");
    r.days = 65;
    r.action = RunProgram;
    return r;
}

} // namespace

// desc fills bytes 0–49, txt 50–1049, rep 1050, occ 1052, when 1054, extra 1062–2061, days 2062
// and action 2063; integers are little-endian, so rep 0x1234 stores 34 12 and occ -2 stores FE FF.
TEST(EventRecord, FieldsLieAtTheirByteOffsetsLittleEndian) {
    const auto bytes = sampleRecord().encode();
    ASSERT_EQ(bytes.size(), 2065u);
    const auto when = std::bit_cast<std::uint64_t>(35424.9375);
    std::vector<unsigned char> whenBytes;
    for (int i = 0; i < 8; ++i)
        whenBytes.push_back(static_cast<unsigned char>(when >> (8 * i)));

    struct Case {
        std::size_t offset;
        std::vector<unsigned char> expected;
    };
    const Case cases[] = {
        {0, {'D', 'e', 's', 'c', ' '}},
        {49, {' ', 'B', 'o', 'd', 'y', ' '}},
        {1049, {' ', 0x34, 0x12}},
        {1052, {0xFE, 0xFF}},
        {1054, whenBytes},
        {1062, {'1', '/', 't', 'm', 'p', ' '}},
        {2061, {' ', 65, 2, 0}},
    };
    for (const auto& c : cases)
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(bytes[c.offset + i], c.expected[i]) << "byte " << c.offset + i;
}

// A 1033-byte prefix ends before rep at byte 1050, so rep, when and all of extra decode as zero,
// as in a record never assigned.
TEST(EventRecord, DecodesWhatItEncodesAndReadsMissingBytesAsZero) {
    const eventrec r = sampleRecord();
    const auto bytes = r.encode();
    EXPECT_EQ(eventrec::decode(bytes), r);
    EXPECT_EQ(readWhen(bytes), r.when);

    // A record cut short before `when`: the rest reads as an all-zero record would.
    const eventrec cut = eventrec::decode(std::span(bytes).first(1033));
    EXPECT_EQ(trimmedText(cut.desc), "Desc");
    EXPECT_EQ(cut.when, 0.0);
    EXPECT_EQ(cut.rep, 0);
    EXPECT_EQ(cut.extra, eventrec{}.extra);
}

// Text longer than the 50-byte field is cut and shorter text padded with spaces; trimmedText
// strips only spaces, keeping tabs, line breaks and zero bytes.
TEST(EventRecord, FixedTextIsPaddedCutAndTrimmedOfSpacesOnly) {
    eventrec r;
    assignText(r.desc, std::string(60, 'x') + "tail");
    EXPECT_EQ(std::string(r.desc.data(), 50), std::string(50, 'x'));

    assignText(r.desc, "abc");
    EXPECT_EQ(std::string(r.desc.data(), 50), "abc" + std::string(47, ' '));
    EXPECT_EQ(trimmedText(r.desc), "abc");

    assignText(r.txt, "  two\r\nlines\t ");
    EXPECT_EQ(trimmedText(r.txt), "two\r\nlines\t");

    // A field never assigned holds zero bytes, which are not spaces.
    EXPECT_EQ(trimmedText(r.extra), std::string(1000, '\0'));
}

// getkey reads the digits after L, ignoring whatever follows them, and gives 0 for no digits or
// for a number above 32767, the largest record number.
TEST(ListKey, KeysAndRecordNumbers) {
    EXPECT_EQ(keyOf(1), "L1");
    EXPECT_EQ(keyOf(12), "L12");
    const std::pair<const char*, int> cases[] = {{"L12", 12},       {"L1", 1},     {"L", 0},
                                                 {"", 0},           {"Lx3", 0},    {"L7abc", 7},
                                                 {"L32767", 32767}, {"L32768", 0}, {"L99999999999", 0}};
    for (const auto& [key, n] : cases)
        EXPECT_EQ(getkey(key), n) << key;
}

TEST(DataDir, ADriveRootLosesItsSeparator) {
    EXPECT_EQ(datadir("C:\\") + "\\KALVOR.DAT", "C:\\KALVOR.DAT");
    EXPECT_EQ(datadir("C:\\WINDOWS") + "\\KALVOR.DAT", "C:\\WINDOWS\\KALVOR.DAT");
}

// leadingNumber reads an optional sign, digits, a point and an exponent from the start, after
// leading spaces; hex and inf give 0, a bare e is left unread, an underflow gives 0 and an
// overflow infinity.
TEST(NumberText, TheLeadingNumberOfAText) {
    const std::pair<const char*, double> cases[] = {
        {"1200", 1200}, {"-585", -585},  {"  42px", 42}, {"abc", 0},  {"", 0},    {"-", 0},
        {"3.5", 3.5},   {"1e3", 1000},   {"1e", 1},      {"0x1F", 0}, {"inf", 0}, {"+7", 7},
        {".5", 0.5},    {"-2.5x", -2.5}, {"1e-999", 0},  {"3,5", 3},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(leadingNumber(text), value) << text;
    EXPECT_EQ(leadingNumber("1e999"), std::numeric_limits<double>::infinity());
}

// The point is the decimal separator whatever the C library's locale says.
TEST(NumberText, ReadsAPointUnderACommaLocale) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";
    // The locale is restored before the check, so a failed expectation cannot leave it set for
    // later tests.
    const double value = leadingNumber("3.5");
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(value, 3.5);
}
