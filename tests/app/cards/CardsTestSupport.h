#pragma once

#include "app/panels/Compositor.h"
#include "tests/testkit/QtTestApp.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QRegion>
#include <QString>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

// The test program's one QApplication with a pinned font (DejaVu Sans), so text
// measurements do not depend on the machine's font setup; and where grabbed images go.
// The application is never destroyed (tests/testkit/QtTestApp.h); LeakSuppressions.cpp
// beside this file names what it still holds at the end.
namespace CardsTest {

inline QApplication& app()
{
    QApplication& instance = qtTestApp();
    // The system's own copy (fonts-dejavu-core, in scripts/deps).
    static const bool pinned = [] {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
        return true;
    }();
    (void)pinned;
    return instance;
}

inline bool hasPinnedFont()
{
    app();
    return QFontInfo(QApplication::font()).family() == QStringLiteral("DejaVu Sans");
}

// Writes the image to <build>/cards/<name>.png for a person to look at.
inline QString save(const QImage& image, const std::string& name)
{
    const QString dir = QStringLiteral(SORVANE_BINARY_DIR "/cards");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png");
    image.save(path);
    return path;
}

// The colour at a logical point of an image drawn at its device pixel ratio.
inline QColor at(const QImage& image, double x, double y)
{
    const double r = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(std::lround(x * r)), static_cast<int>(std::lround(y * r)));
}

inline double distance(const QColor& a, const QColor& b)
{
    return std::sqrt(std::pow(a.red() - b.red(), 2) + std::pow(a.green() - b.green(), 2)
                     + std::pow(a.blue() - b.blue(), 2));
}

// How many pixels of `window` (drawn at its device pixel ratio) a bounding shape of `kept`
// (in logical pixels) keeps that are not opaque: without a compositor each of them shows
// darkened toward black. The shape is scaled to the window's pixels as its rectangles are
// sent to the X server, outward.
inline int translucentKept(const QImage& window, const QRegion& kept)
{
    const double ratio = window.devicePixelRatio();
    int count = 0;
    for (const QRect& r : kept) {
        const int left = std::max(0, static_cast<int>(std::floor(r.left() * ratio)));
        const int right = std::min(window.width(), static_cast<int>(std::ceil((r.right() + 1) * ratio)));
        const int top = std::max(0, static_cast<int>(std::floor(r.top() * ratio)));
        const int bottom = std::min(window.height(), static_cast<int>(std::ceil((r.bottom() + 1) * ratio)));
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                count += qAlpha(window.pixel(x, y)) < 255 ? 1 : 0;
    }
    return count;
}

// Tells the views no compositor runs, for as long as it lives, as the compositor's watcher
// would.
class NoCompositor final {
public:
    NoCompositor() { Compositor::setSeen(false); }
    ~NoCompositor() { Compositor::setSeen(std::nullopt); }
    NoCompositor(const NoCompositor&) = delete;
    NoCompositor& operator=(const NoCompositor&) = delete;
};

} // namespace CardsTest
