/*
 * Cuts a path down to the stretch between two fractions of its length. `segmentsOf` turns the
 * path's elements into measured lines and cubics, and `trimmedPath` walks them with a running
 * length, skipping those outside the range and cutting those its ends fall in. On a curve,
 * parameter and length don't advance together, so `cubicParameter` first turns the wanted length
 * into a parameter, where `cubicPiece` then cuts. Curve lengths are sums of chords, so these cuts
 * are close approximations.
 */
#include "app/layers/PathTrim.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

struct Segment {
    bool move = false;        // starts a new subpath at p[0]
    bool curve = false;       // cubic p0..p3, else line p0..p3
    // A line fills all four: p[1] repeats its start and p[2] its end, and only p[0] and p[3] are
    // read for it.
    std::array<QPointF, 4> p; // line: p[0] → p[3]
    double length = 0;
};

QPointF cubicAt(const std::array<QPointF, 4>& p, double t)
{
    const double u = 1 - t;
    return u * u * u * p[0] + 3 * u * u * t * p[1] + 3 * u * t * t * p[2] + t * t * t * p[3];
}

// Shared by `cubicLength` and `cubicParameter`: both must walk the same chords, or a target taken
// from the one's length would land elsewhere in the other's.
constexpr int kSamples = 24;

double cubicLength(const std::array<QPointF, 4>& p)
{
    double length = 0;
    QPointF last = p[0];
    for (int i = 1; i <= kSamples; ++i) {
        const QPointF q = cubicAt(p, static_cast<double>(i) / kSamples);
        length += std::hypot(q.x() - last.x(), q.y() - last.y());
        last = q;
    }
    return length;
}

// The curve parameter at which `target` of the curve's length is reached.
double cubicParameter(const std::array<QPointF, 4>& p, double target)
{
    double length = 0;
    QPointF last = p[0];
    for (int i = 1; i <= kSamples; ++i) {
        const double t = static_cast<double>(i) / kSamples;
        const QPointF q = cubicAt(p, t);
        const double step = std::hypot(q.x() - last.x(), q.y() - last.y());
        // Inside a chord the parameter is taken as proportional to length: with 10 walked before
        // chord i = 3, a step of 4 and a target of 12, it is (2 + 0.5) / 24. The test on `step`
        // keeps a zero chord from dividing by zero.
        if (length + step >= target && step > 0)
            return (i - 1 + (target - length) / step) / kSamples;
        length += step;
        last = q;
    }
    return 1;
}

// The sub-curve between parameters a < b (de Casteljau twice).
std::array<QPointF, 4> cubicPiece(const std::array<QPointF, 4>& p, double a, double b)
{
    auto splitRight = [](const std::array<QPointF, 4>& c, double t) {
        const QPointF p01 = c[0] + (c[1] - c[0]) * t, p12 = c[1] + (c[2] - c[1]) * t, p23 = c[2] + (c[3] - c[2]) * t;
        const QPointF p012 = p01 + (p12 - p01) * t, p123 = p12 + (p23 - p12) * t;
        const QPointF mid = p012 + (p123 - p012) * t;
        return std::array<QPointF, 4>{mid, p123, p23, c[3]};
    };
    auto splitLeft = [](const std::array<QPointF, 4>& c, double t) {
        const QPointF p01 = c[0] + (c[1] - c[0]) * t, p12 = c[1] + (c[2] - c[1]) * t, p23 = c[2] + (c[3] - c[2]) * t;
        const QPointF p012 = p01 + (p12 - p01) * t, p123 = p12 + (p23 - p12) * t;
        const QPointF mid = p012 + (p123 - p012) * t;
        return std::array<QPointF, 4>{c[0], p01, p012, mid};
    };
    const auto right = a > 0 ? splitRight(p, a) : p;
    // `right` covers only a to 1, so b is rescaled to it: a = 0.25 and b = 0.75 give 0.5 / 0.75,
    // two thirds of the way along.
    const double rest = a < 1 ? (b - a) / (1 - a) : 1;
    return rest < 1 ? splitLeft(right, rest) : right;
}

std::vector<Segment> segmentsOf(const QPainterPath& path)
{
    std::vector<Segment> segments;
    QPointF current, subpathStart;
    bool pendingMove = true;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            current = subpathStart = e;
            pendingMove = true;
        } else if (e.isLineTo()) {
            Segment s{pendingMove, false, {current, current, QPointF(e), QPointF(e)}, 0};
            s.length = std::hypot(e.x - current.x(), e.y - current.y());
            segments.push_back(s);
            current = e;
            pendingMove = false;
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPointF c1 = e, c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
            Segment s{pendingMove, true, {current, c1, c2, end}, 0};
            s.length = cubicLength(s.p);
            segments.push_back(s);
            current = end;
            pendingMove = false;
            i += 2;
        }
    }
    return segments;
}

} // namespace

QPainterPath trimmedPath(const QPainterPath& path, double start, double end)
{
    // Checked before the clamp, which would let a NaN through.
    start = std::clamp(std::isfinite(start) ? start : 0.0, 0.0, 1.0);
    end = std::clamp(std::isfinite(end) ? end : 0.0, 0.0, 1.0);
    QPainterPath out;
    if (start >= end)
        return out;
    if (start == 0 && end == 1)
        return path;
    const auto segments = segmentsOf(path);
    double total = 0;
    for (const auto& s : segments)
        total += s.length;
    // Written this way round so that a NaN total also ends here.
    if (!(total > 0))
        return out;
    const double from = start * total;
    const double to = end * total;
    double at = 0;
    bool open = false;
    for (const auto& s : segments) {
        const double s0 = at, s1 = at + s.length;
        at = s1;
        if (s.move)
            open = false;
        // Comes after the reset of `open`, so a skipped segment that begins a subpath still breaks
        // the outline. The length test also guards the divisions below.
        if (s1 < from || s0 > to || s.length <= 0)
            continue;
        // With lengths 10 and 30 and fractions 0.125 to 0.5, the range is 5 to 20: the first
        // segment is cut from 0.5 to 1, the second from 0 to a third.
        const double a = std::max(0.0, (from - s0) / s.length);
        const double b = std::min(1.0, (to - s0) / s.length);
        if (s.curve) {
            const double ta = a > 0 ? cubicParameter(s.p, a * s.length) : 0;
            const double tb = b < 1 ? cubicParameter(s.p, b * s.length) : 1;
            const auto piece = cubicPiece(s.p, ta, tb);
            if (!open)
                out.moveTo(piece[0]);
            out.cubicTo(piece[1], piece[2], piece[3]);
        } else {
            const QPointF pa = s.p[0] + (s.p[3] - s.p[0]) * a;
            const QPointF pb = s.p[0] + (s.p[3] - s.p[0]) * b;
            if (!open)
                out.moveTo(pa);
            out.lineTo(pb);
        }
        open = true;
    }
    return out;
}
