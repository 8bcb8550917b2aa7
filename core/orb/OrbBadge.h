#pragma once

#include <string>

// The unread badge of an orb icon: its text and its frame in the icon's 30.6-point square
// (y down). The badge is a 16-point capsule whose right edge stays 7 points right of the
// icon's and whose centre sits 2 points below the icon's top; a wider text grows it to the
// left. Pure; any thread.
struct OrbBadge {
    struct Frame {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        friend bool operator==(const Frame&, const Frame&) = default;
    };

    static constexpr double kHeight = 16;
    static constexpr double kMinWidth = 16;
    static constexpr double kPadding = 8;
    static constexpr double kRightEdge = 37.6; // icon side 30.6 + 7
    static constexpr double kCentreY = 2;

    // The count in decimal below 100, "99+" from 100 on, empty (no badge) below 1.
    [[nodiscard]] static std::string text(int count);
    // max(ceil(text width) + 8, 16); a text width that is not a finite number counts as 0.
    [[nodiscard]] static double width(double textWidth);
    // The badge's frame for a width, in the icon's space.
    [[nodiscard]] static Frame frame(double width);
    // Where the text is laid out, in the badge's space.
    [[nodiscard]] static Frame textFrame(double width);
};
