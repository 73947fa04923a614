/*
 * Checks that DescriptionFromStored turns stored text into display text: backslash-n pairs become
 * CR LF or LF according to its flag, doubled breaks collapse while five or more lines remain, and
 * UTF-8 is decoded with a cut final character dropped.
 */
#include <gtest/gtest.h>

#include "frame/description.h"

using corvalink::DecodeUtf8;
using corvalink::DescriptionFromStored;

namespace {

// Widens each byte into one UTF-16 unit without decoding, so the stored value carries raw UTF-8
// bytes.
std::u16string Stored(const std::string& bytes) {
    std::u16string out;
    for (unsigned char c : bytes) out.push_back(c);
    return out;
}

}  // namespace

// Six lines collapse from the end: the last empty line goes first (five lines), then the first
// empty line (four).
TEST(Description, CollapsesDoubledBreaksFromTheEndAndPicksTheLineBreak) {
    const std::u16string stored = Stored("One.\\n\\n\xC2\xA9 2021 X.\\nTeam.\\n\\nVersion 1.0");
    EXPECT_EQ(DescriptionFromStored(stored, true), u"One.\r\n\u00A9 2021 X.\r\nTeam.\r\nVersion 1.0");
    EXPECT_EQ(DescriptionFromStored(stored, false), u"One.\n\u00A9 2021 X.\nTeam.\nVersion 1.0");
}

TEST(Description, StopsCollapsingBelowFiveLines) {
    // Four lines: the doubled break stays an empty line.
    EXPECT_EQ(DescriptionFromStored(Stored("a\\n\\nb\\nc"), false), u"a\n\nb\nc");
    // Five lines: one collapse brings it to four.
    EXPECT_EQ(DescriptionFromStored(Stored("a\\n\\nb\\nc\\nd"), false), u"a\nb\nc\nd");
}

TEST(Description, ACutMultiByteCharacterIsDroppedAndTheRestKept) {
    EXPECT_EQ(DescriptionFromStored(Stored("ab\xC2"), true), u"ab");
    EXPECT_EQ(DescriptionFromStored(Stored("x\xE2\x82"), true), u"x");
    EXPECT_EQ(DecodeUtf8("\xE2\x82\xAC!"), u"\u20AC!");
    EXPECT_EQ(DecodeUtf8("a\xFF" "b"), u"a\uFFFD" "b");
}
