/*
 * Checks trimmedPath(), which cuts out the part of a path between two fractions of its length, on
 * straight lines and on a ring.
 */
#include "app/layers/PathTrim.h"

#include "app/layers/Layer.h"

#include <gtest/gtest.h>

namespace {

TEST(PathTrimTest, TrimsLinesByLength)
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(10, 0);
    path.lineTo(10, 30);
    // The path is 40 long, so the part runs from 4 to 20: 6 along the first line and 10 along the
    // second.
    const QPainterPath part = trimmedPath(path, 0.1, 0.5);
    EXPECT_NEAR(part.length(), 16, 1e-9);
    EXPECT_EQ(part.elementAt(0).x, 4);
    EXPECT_EQ(part.currentPosition(), QPointF(10, 10));
    // An empty or reversed range gives an empty path; fractions outside 0 to 1 are clamped.
    EXPECT_TRUE(trimmedPath(path, 0.5, 0.5).isEmpty());
    EXPECT_TRUE(trimmedPath(path, 0.7, 0.2).isEmpty());
    EXPECT_EQ(trimmedPath(path, -1, 2).length(), path.length());
}

TEST(PathTrimTest, TrimsCurvesSmoothly)
{
    const QPainterPath ring = Layer::ringPath({0, 0}, 10);
    const QPainterPath quarter = trimmedPath(ring, 0, 0.25);
    EXPECT_NEAR(quarter.length(), ring.length() / 4, 0.01);
    // The ring starts at its top, (0, −10), so a quarter clockwise ends at (10, 0).
    EXPECT_NEAR(quarter.currentPosition().x(), 10, 0.02);
    EXPECT_NEAR(quarter.currentPosition().y(), 0, 0.02);
    // A piece in the middle of a curve starts on the circle.
    const QPainterPath middle = trimmedPath(ring, 0.6, 0.71);
    const QPointF start = middle.elementAt(0);
    EXPECT_NEAR(std::hypot(start.x(), start.y()), 10, 0.01);
    EXPECT_NEAR(middle.length(), ring.length() * 0.11, 0.02);
}

} // namespace
