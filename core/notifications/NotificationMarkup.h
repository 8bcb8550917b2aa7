#pragma once

#include <string>
#include <string_view>

// The body of a desktop notification as a server that reads its markup shows it: the
// tags of the notification standard's small markup (b, i, u, a, img, and any other
// tag) taken out with their text kept, an image standing as its "alt" text, a line
// break tag as a new line, and the entities &amp; &lt; &gt; &quot; &apos; and
// numeric ones (&#38; &#x26;) decoded. What is not well-formed markup stays as it is:
// a "<" that opens no tag, an unknown or unfinished entity. Valid UTF-8 in gives
// valid UTF-8 out. A pure function; it never throws.
namespace NotificationMarkup {

[[nodiscard]] std::string plainText(std::string_view markup);

} // namespace NotificationMarkup
