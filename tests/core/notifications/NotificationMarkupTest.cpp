/*
 * Checks how NotificationMarkup::plainText turns notification markup into the text to show. One
 * test runs a table of markup and expected text through it; the other feeds it generated strings
 * and checks only that the output never grows and stays valid UTF-8.
 */
#include "core/notifications/NotificationMarkup.h"

#include "core/support/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NotificationMarkupTest, ShowsTheTextAsAServerThatReadsTheMarkupWould)
{
    struct Case {
        const char* name;
        std::string markup;
        std::string text;
    };
    // What can't be read as a tag or entity stays as written. In the case of a '<' inside quotes,
    // the second '<' ends the attempt to read the a tag, so its start stays as text; the b tag and
    // the closing a tag are then dropped, and the pieces left join up to the expected text. A
    // decoded '&' isn't read again, which is why an entity decodes once only.
    const Case kCases[] = {
        {"plain text is kept", "Lunch at noon?", "Lunch at noon?"},
        {"bold, italic and underline leave their text", "<b>bold</b> &amp; <i>it</i> <u>under</u>", "bold & it under"},
        {"tags in upper case", "<B>Loud</B>", "Loud"},
        {"a link keeps its text", "see <a href=\"https://example.org/?a=1&amp;b=2\">the page</a>.", "see the page."},
        {"a '>' inside a quoted attribute does not end the tag", "<a href='x>y'>link</a>", "link"},
        {"an image stands as its alt text", "<img src=\"file:///x.png\" alt=\"a cat &amp; a dog\"/> hi",
         "a cat & a dog hi"},
        {"an image without alt leaves nothing", "<img src=\"x.png\"/>Done", "Done"},
        {"a line break tag is a new line", "one<br/>two", "one\ntwo"},
        {"other tags go, their text stays", "<span foreground='red'>alert</span>", "alert"},
        {"the five named entities", "&lt;&gt;&quot;&apos;&amp;", "<>\"'&"},
        {"an entity decodes once only", "&amp;lt;", "&lt;"},
        {"numeric entities, decimal and hexadecimal", "&#38; &#x263A; &#X1F600;", "& \u263A \U0001F600"},
        {"an unknown entity stays", "&nbsp;&copy;", "&nbsp;&copy;"},
        {"an unfinished entity stays", "fish & chips &amp", "fish & chips &amp"},
        {"a code point past Unicode stays", "&#x110000;", "&#x110000;"},
        {"a NUL or a surrogate stays", "&#0;&#xD800;", "&#0;&#xD800;"},
        {"a '<' that opens no tag stays", "1 < 2 and 3 > 2", "1 < 2 and 3 > 2"},
        {"an unclosed tag stays with its text", "<b unclosed text", "<b unclosed text"},
        {"a tag cut by another '<' stays", "<b <i>x</i>", "<b x"},
        {"a '<' inside quotes cuts the tag too", "<a href='<b>'>x</a>", "<a href=''>x"},
        {"an unclosed element keeps its text", "<b>bold to the end", "bold to the end"},
        {"a stray closing tag goes", "end</b>", "end"},
        {"empty", "", ""},
        {"'<' at the very end", "a<", "a<"},
        {"'&' at the very end", "a&", "a&"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NotificationMarkup::plainText(c.markup), c.text);
    }
}

TEST(NotificationMarkupTest, ArbitraryBytesNeverCrashAndValidUtf8StaysValid)
{
    // Every short mix of the characters that matter to the parser.
    const std::string alphabet = "<>/&#;x'\"=ab ";
    std::string text;
    for (std::size_t n = 0; n < 200'000; ++n) {
        text.clear();
        // Writes n in base 13, the size of the alphabet, lowest digit first: 0 gives the empty
        // text and 13 gives '<' then '>'. Below 200000 the texts reach five characters, including
        // at 165844 the complete numeric entity &#xa;. The top digit is never 0, so no text here
        // ends in '<'; the table above has that case.
        for (std::size_t k = n; k > 0; k /= alphabet.size())
            text.push_back(alphabet[k % alphabet.size()]);
        const std::string out = NotificationMarkup::plainText(text);
        ASSERT_LE(out.size(), text.size()) << text; // markup only ever shrinks
        ASSERT_EQ(Utf8::repaired(out), out) << text;
    }
}

} // namespace
