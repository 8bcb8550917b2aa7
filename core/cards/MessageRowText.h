#pragma once

#include "core/model/AppNotification.h"

#include <optional>
#include <string>

// The texts of one row of the message sheet, read from its notification: the avatar's
// initial and palette, the words, the bold name before them, and the row's height from
// its number of text lines. Pure; the app measures the text and draws it.
struct MessageRowText {
    static constexpr double kLineStep = 16.5;     // one text line of the row
    static constexpr double kWideMeasure = 124;   // text width of a row without a count
    static constexpr double kNarrowMeasure = 100; // with a count (2 or more)
    static constexpr int kPaletteCount = 6;

    std::string key;                 // title (an empty one counts), else app name, else app
    std::string initial;             // the key's first character upper-cased; "•" for an empty key
    int palette = 0;                 // the key's code points summed, modulo 6
    std::string words;               // subtitle and body joined by a space; the key's rule when empty
    std::optional<std::string> name; // the title when not empty and not the words themselves

    [[nodiscard]] static MessageRowText from(const AppNotification& note);

    // The number of lines, 1 to 3, for a text `height` points high (16.5 a line).
    // A height that is not a number counts as one line.
    [[nodiscard]] static int lines(double height);
    // The row's height for that many lines: 38, 47 or 63.5.
    [[nodiscard]] static double rowHeight(int lines);
    // The width the text is measured at for an entry standing for `count` notes.
    [[nodiscard]] static double measureWidth(int count);

    friend bool operator==(const MessageRowText&, const MessageRowText&) = default;
};
