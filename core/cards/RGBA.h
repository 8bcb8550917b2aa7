#pragma once

// A colour as the core gives it: r, g and b on a 0 to 255 scale, the opacity a
// from 0 to 1. The app converts it once where it paints.
struct RGBA {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;

    friend bool operator==(const RGBA&, const RGBA&) = default;
};
