/*
 * Keeps each tint's three colours together in one table, from which the public functions each pick
 * one.
 */
#include "core/cards/WaterTint.h"

namespace {

struct Colours {
    RGBA top;
    RGBA bottom;
    RGBA foam;
};

Colours coloursOf(WaterTint tint)
{
    // There is no default case, so compilers that check enum switches can report a tint added
    // without colours.
    switch (tint) {
    case WaterTint::amber:
        // The order is top, bottom, foam, as the fields of Colours are declared.
        return {{255, 196, 100, 0.70}, {243, 140, 28, 0.82}, {255, 214, 140, 0.90}};
    case WaterTint::deepAmber:
        return {{252, 168, 70, 0.72}, {232, 108, 10, 0.86}, {255, 196, 118, 0.90}};
    case WaterTint::red:
        return {{255, 122, 122, 0.72}, {214, 52, 58, 0.88}, {255, 150, 150, 0.90}};
    case WaterTint::blue:
        return {{124, 204, 255, 0.70}, {47, 123, 255, 0.82}, {176, 228, 255, 0.92}};
    case WaterTint::green:
        return {{98, 220, 158, 0.70}, {30, 176, 110, 0.82}, {158, 238, 196, 0.92}};
    case WaterTint::teal:
        return {{98, 220, 206, 0.70}, {16, 160, 144, 0.84}, {158, 238, 228, 0.92}};
    case WaterTint::none:
        break;
    }
    // All zeros, opacity included, so the tint none paints nothing visible.
    return {};
}

} // namespace

RGBA topOf(WaterTint tint)
{
    return coloursOf(tint).top;
}

RGBA bottomOf(WaterTint tint)
{
    return coloursOf(tint).bottom;
}

RGBA foamOf(WaterTint tint)
{
    return coloursOf(tint).foam;
}
