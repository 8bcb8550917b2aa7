#pragma once

#include "tests/testkit/QtTestApp.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QString>

#include <cmath>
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

} // namespace CardsTest
