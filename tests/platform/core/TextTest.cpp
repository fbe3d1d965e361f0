/*
 * Checks the helpers that parse integers, split text into lines and index lists with a range
 * check, mostly at their edge cases.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/Error.h"

using namespace velmora;
using ::testing::ElementsAre;

TEST(ParseInt32, ReadsBase10WithBlanksAndOneSignElseNothing) {
    struct Case {
        const char* text;
        // An empty optional means the text must be refused; 2147483648, one past the largest
        // value, is refused rather than wrapped or clamped.
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {"2", 2},           {"+2", 2},          {" 2 ", 2},         {"\t-1\r", -1},    {"007", 7},
        {"2147483647", 2147483647},             {"-2147483648", INT32_MIN},            {"2147483648", std::nullopt},
        {"99999999999", std::nullopt},          {"", std::nullopt}, {" ", std::nullopt}, {"Panel2", std::nullopt},
        {"2x", std::nullopt}, {"+-2", std::nullopt}, {"+", std::nullopt}, {"1 2", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(tryParseInt32(c.text), c.value) << '"' << c.text << '"';
    EXPECT_THROW(parseInt32("abc", "article type"), Error);
}

TEST(SplitLines, SplitsAtLineFeedsOnlyAndKeepsEmptyLines) {
    EXPECT_THAT(splitLines(""), ElementsAre(""));
    // The count is one more than the number of line feeds, so a trailing feed yields a last empty
    // line.
    EXPECT_THAT(splitLines("a\n"), ElementsAre("a", ""));
    EXPECT_THAT(splitLines("a\r\nb"), ElementsAre("a\r", "b"));
    EXPECT_THAT(splitLines("\n\n"), ElementsAre("", "", ""));
}

TEST(CheckedAccess, NamesTheListAndItsSizeWhenOutOfRange) {
    std::vector<int> list{1, 2, 3};
    EXPECT_EQ(at(list, 2, "list"), 3);
    // Caught by hand because the message is checked too; FAIL covers the case where nothing is
    // thrown.
    try {
        at(list, -1, "PanelHolder_AboutUs");
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "index -1 is out of range for PanelHolder_AboutUs (3 entries)");
    }
}
