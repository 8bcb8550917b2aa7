/*
 * Checks TextCompare's two equalities over one table: canonical equality, which sees through
 * different encodings of the same character, and case-insensitive equality, which ignores case as
 * well.
 */
#include "core/support/TextCompare.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCompareTest, CanonicalAndCaseInsensitiveEquality)
{
    struct Case {
        const char* name;
        std::string a, b;
        bool canonical, caseless;
    };
    // The accented word is C3 A9 on one side and 65 CC 81 on the other, equal once normalized.
    // Text with invalid UTF-8 still ignores ASCII case, but FF and FE stay different.
    const Case kCases[] = {
        { "same bytes", "com.example.mail", "com.example.mail", true, true },
        { "ASCII case", "COM.Example.Mail", "com.example.mail", false, true },
        { "different text", "com.example.mail", "com.example.mai", false, false },
        { "empty", "", "", true, true },
        { "precomposed and combining", "caf\xC3\xA9", "cafe\xCC\x81", true, true },
        { "non-ASCII case", "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", false, true },
        { "sharp s folds to ss", "STRASSE", "stra\xC3\x9F" "e", false, true },
        { "invalid UTF-8 compares bytes", "A\xFF", "a\xFF", false, true },
        { "invalid UTF-8 differs", "a\xFF", "a\xFE", false, false },
        { "embedded NUL", std::string("a\0b", 3), std::string("A\0B", 3), false, true },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextCompare::canonicalEqual(c.a, c.b), c.canonical);
        EXPECT_EQ(TextCompare::caseInsensitiveEqual(c.a, c.b), c.caseless);
        // Swapping the sides must not change the answer, which matters where one side folds to a
        // different length, as with sharp s.
        EXPECT_EQ(TextCompare::caseInsensitiveEqual(c.b, c.a), c.caseless);
    }
}

} // namespace
