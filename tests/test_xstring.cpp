/*
 * Checks txt::String as a text type with int, C string and std::string constructors, printf-style
 * formatting and a few in-place edits. Short cases sit in tables whose rows are run through one
 * loop, so a new case is usually just a new row. Results are mostly converted to std::string
 * before comparing, which makes the check one of content rather than of pointers.
 */
#include "code/streams/xstring.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <random>
#include <string>

using txt::String;

namespace {

TEST(String, ConstructionAndFormatting)
{
    struct Case {
        String value;
        const char* expected;
    };
    // String(0) has to give "0" although a literal 0 is also a null pointer constant, while the
    // cast null pointer gives empty text. 12582916.0 / 1048576 is about 12.000004, so two decimals
    // round it to 12.00.
    const Case cases[] = {
        {String(), ""},
        {String(0), "0"},
        {String(-12), "-12"},
        {String(INT_MIN), "-2147483648"},
        {String(INT_MAX), "2147483647"},
        {String("text"), "text"},
        {String(static_cast<const char*>(nullptr)), ""},
        {String(std::string("std")), "std"},
        {String::Format("%3.2f", 10.0), "10.00"},
        {String::Format("%3.2f", 0.5), "0.50"},
        {String::Format("%3.2f", 12582916.0 / 1048576), "12.00"},
        {String::Format("0x%X", 255u), "0xFF"},
        {String::Format("%g", 1e-8), "1e-08"},
        {String::Format("%s-%i", "a", 7), "a-7"},
        {String::Format("%s", ""), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(c.value), c.expected);
}

// Results on both sides of the 1023-character buffer limit come out whole and equal to the reference.
TEST(String, LongFormattedResultsAreComplete)
{
    // The fixed seed repeats the same text on every run, and varied letters expose lost or shifted
    // pieces that a single repeated character would hide.
    std::mt19937 rng(12345);
    for (int len : {0, 1, 1022, 1023, 1024, 1025, 5000, 100000}) {
        std::string text(static_cast<size_t>(len), ' ');
        for (char& ch : text)
            ch = static_cast<char>('a' + rng() % 26);
        EXPECT_EQ(std::string(String::Format("%s", text.c_str())), text) << "length " << len;
        // The wrapper adds three characters plus the digits of len, so len 1022 already gives 1029
        // characters.
        EXPECT_EQ(std::string(String::Format("<%s|%d>", text.c_str(), len)),
                  "<" + text + "|" + std::to_string(len) + ">")
            << "length " << len;
    }
    // A wide field is produced by the formatter itself, not by the argument.
    const String wide = String::Format("%2000d", 42);
    // Stops the test on a wrong size, since substr(1998) throws on a shorter string.
    ASSERT_EQ(wide.size(), 2000u);
    EXPECT_EQ(wide.substr(1998), "42");
    EXPECT_EQ(wide.find_first_not_of(' '), 1998u);
}

TEST(String, ReverseFind)
{
    struct Case {
        const char* text;
        char ch;
        int expected;
    };
    // Index 0 is a valid match, so absence is reported as -1.
    const Case cases[] = {
        {"a/b/c", '/', 3}, {"a/b/c", 'x', -1}, {"", '/', -1}, {"/", '/', 0}, {"abc", 'c', 2}, {"aaa", 'a', 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(c.text).ReverseFind(c.ch), c.expected) << c.text << " " << c.ch;
}

TEST(String, TrimRight)
{
    struct Case {
        const char* text;
        char target;
        const char* expected;
    };
    // Only the unbroken run at the end goes: in "x\n \n" the space shields the first newline.
    const Case cases[] = {
        {"text\n\n", '\n', "text"},  {"\n\n\n", '\n', ""},       {"text", '\n', "text"},
        {"a\nb", '\n', "a\nb"},      {"", '\n', ""},             {"x\n \n", '\n', "x\n "},
        {"abccc", 'c', "ab"},
    };
    for (const Case& c : cases) {
        String s(c.text);
        String& r = s.TrimRight(c.target);
        // The result must be the trimmed object itself, not a copy.
        EXPECT_EQ(&r, &s);
        EXPECT_EQ(std::string(s), c.expected) << '"' << c.text << '"';
    }
}

TEST(String, EmptyAndConversion)
{
    for (const char* text : {"", "x", "several words\n"}) {
        String s(text);
        const char* z = s;
        EXPECT_STREQ(z, text);
        // The pointer z is not used past this change; the text is converted afresh below.
        s.Empty();
        EXPECT_TRUE(s.empty());
        EXPECT_STREQ(static_cast<const char*>(s), "");
    }
}

}  // namespace
