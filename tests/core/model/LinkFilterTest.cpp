#include "core/model/LinkFilter.h"

#include <gtest/gtest.h>

namespace {

TEST(LinkFilterTest, AllowedLinks)
{
    const char* kAllowed[] = {
        "https://example.org/a?b=c#d",
        "HTTPS://EXAMPLE.ORG",
        "http://localhost:8080/",
        "message://%3c1234@example.org%3e",
        "mailto:someone@example.org",
        "claude://claude.ai/chat/123",
        "tg://resolve?domain=example",
        "Tg://x",
        "file:///home/me/mail/note.eml",
        "file:///home/me/mail/NOTE.EML",
        "file:///home/me/mail/note.Eml/",
        "file:///home/me/mail/note%2Eeml",
        "file:///a.b/c.eml?x=1",
    };
    for (const char* link : kAllowed) {
        SCOPED_TRACE(link);
        EXPECT_EQ(LinkFilter::allowedLink(link), link);
    }
}

TEST(LinkFilterTest, RefusedLinks)
{
    const char* kRefused[] = {
        "",
        "example.org/path",
        "/etc/passwd",
        "//example.org/x",
        "javascript:alert(1)",
        "ftp://example.org/x",
        "httpx://example.org",
        "file:///etc/passwd",
        "file:///home/me/mail/note.emlx",
        "file:///home/me/mail/.eml",
        "file:///home/me/mail.eml/note",
        "https://exa mple.org",
        "https://example.org/\xC3\xA9",
        "not a url",
        "1http://x",
    };
    for (const char* link : kRefused) {
        SCOPED_TRACE(link);
        EXPECT_EQ(LinkFilter::allowedLink(link), std::nullopt);
    }
    EXPECT_EQ(LinkFilter::allowedLink(std::string("https://x\0y", 11)), std::nullopt);
}

} // namespace
