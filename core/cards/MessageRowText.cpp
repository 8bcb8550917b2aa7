#include "core/cards/MessageRowText.h"

#include "core/support/Utf8.h"

#include <algorithm>
#include <cmath>

namespace {

// The title, else the app's name, else the app: the first that is present.
const std::string& keyOf(const AppNotification& note)
{
    if (note.title)
        return *note.title;
    if (note.appName)
        return *note.appName;
    return note.app;
}

int paletteOf(const std::string& key)
{
    // Summed modulo 6 as it goes, so no length of text can overflow the sum.
    long sum = 0;
    for (std::size_t pos = 0; pos < key.size();) {
        const Utf8::Step step = Utf8::decodeAt(key, pos);
        // A stray byte counts as U+FFFD, the character a reader would see.
        const long scalar = step.codepoint == Utf8::kInvalid ? 0xFFFD : step.codepoint;
        sum = (sum + scalar) % MessageRowText::kPaletteCount;
        pos += step.length;
    }
    return static_cast<int>(sum);
}

std::string initialOf(const std::string& key)
{
    if (key.empty())
        return "\u2022";
    // Only the first cluster is wanted; a 100 kB title need not be split whole.
    const std::string_view head = std::string_view(key).substr(0, 256);
    const auto clusters = Utf8::graphemes(head);
    return clusters.empty() ? std::string("\u2022") : Utf8::uppered(clusters.front());
}

} // namespace

MessageRowText MessageRowText::from(const AppNotification& note)
{
    MessageRowText row;
    row.key = keyOf(note);
    row.initial = initialOf(row.key);
    row.palette = paletteOf(row.key);
    if (note.subtitle && note.body)
        row.words = *note.subtitle + " " + *note.body;
    else if (note.subtitle)
        row.words = *note.subtitle;
    else if (note.body)
        row.words = *note.body;
    if (row.words.empty())
        row.words = row.key;
    if (note.title && !note.title->empty() && *note.title != row.words)
        row.name = *note.title;
    return row;
}

int MessageRowText::lines(double height)
{
    const double count = std::ceil(height / kLineStep);
    if (!(count >= 1))
        return 1;
    return static_cast<int>(std::min(count, 3.0));
}

double MessageRowText::rowHeight(int lines)
{
    return std::max(kLineStep * lines, 24.0) + 14;
}

double MessageRowText::measureWidth(int count)
{
    return count >= 2 ? kNarrowMeasure : kWideMeasure;
}
