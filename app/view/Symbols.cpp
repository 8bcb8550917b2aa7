/*
 * Produces a tinted image for a symbol name and paints it. paint() works out the device scale and
 * calls image(), which looks in a cache and otherwise calls render(). That tries a glyph drawn by
 * code, then an icon file found through IconThemeLookup, then a fixed fallback shape. tint()
 * finally replaces the colour and keeps the coverage, so one drawing serves any colour. The tables
 * and the cache are function-local statics built on first use, and the cache binds image() and
 * paint() to the thread that first asks.
 */
#include "app/view/Symbols.h"

#include "app/view/IconThemeLookup.h"
#include "core/support/ThreadChecker.h"

#include <QPainterPath>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

namespace {

// Glyphs drawn here, in a 16 × 16 design box, stroked or filled with the tint.
using Glyph = std::function<void(QPainter&)>;

QPen glyphPen(double width = 1.3)
{
    QPen pen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

// The tail starts inside the body (y = 10.5, with the body ending at 11.5), so united() gives one
// outline and the stroke shows no line across the join.
QPainterPath bubblePath()
{
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(1.5, 2, 13, 9.5), 3, 3);
    QPainterPath tail;
    tail.moveTo(4, 10.5);
    tail.lineTo(3.2, 14.2);
    tail.lineTo(7.5, 11);
    tail.closeSubpath();
    return bubble.united(tail);
}

void drawPlug(QPainter& p)
{
    p.setPen(glyphPen());
    p.drawRoundedRect(QRectF(4.5, 5, 7, 6), 1.5, 1.5);
    p.drawLine(QPointF(6.5, 1.8), QPointF(6.5, 5));
    p.drawLine(QPointF(9.5, 1.8), QPointF(9.5, 5));
    p.drawLine(QPointF(8, 11), QPointF(8, 14.5));
}

// Each glyph gets a painter already scaled to the 16-unit box, with antialiasing on and no brush,
// and sets its own pen. render() looks here before the theme table, so a name added to both would
// use the drawing.
const std::unordered_map<QString, Glyph>& drawnGlyphs()
{
    static const std::unordered_map<QString, Glyph> glyphs{
        {QStringLiteral("drop"),
         [](QPainter& p) {
             QPainterPath drop;
             drop.moveTo(8, 1.5);
             drop.cubicTo(9.6, 4.2, 12.6, 7, 12.6, 10.2);
             // Half circle of radius 4.6 around (8, 10.2): from (12.6, 10.2), where the first
             // curve ends, clockwise through the bottom to (3.4, 10.2), where the mirrored curve
             // starts.
             drop.arcTo(QRectF(3.4, 5.6, 9.2, 9.2), 0, -180);
             drop.cubicTo(3.4, 7, 6.4, 4.2, 8, 1.5);
             drop.closeSubpath();
             p.setPen(glyphPen(1.1));
             p.drawPath(drop);
         }},
        {QStringLiteral("app.dashed"),
         [](QPainter& p) {
             QPen pen = glyphPen(1.2);
             // Dash lengths count in pen widths: 2.0 × 1.2 = 2.4 units drawn and 1.92 left open.
             // The round caps reach 0.6 into the gap from both sides, so about 0.72 shows.
             pen.setDashPattern({2.0, 1.6});
             p.setPen(pen);
             p.drawRoundedRect(QRectF(2, 2, 12, 12), 3.2, 3.2);
         }},
        {QStringLiteral("cable.connector"), drawPlug},
        {QStringLiteral("cable.connector.slash"),
         [](QPainter& p) {
             // The slash below is drawn with the pen that drawPlug() leaves set.
             drawPlug(p);
             p.drawLine(QPointF(2, 2), QPointF(14, 14));
         }},
        {QStringLiteral("bubble.left"),
         [](QPainter& p) {
             p.setPen(glyphPen());
             p.drawPath(bubblePath());
         }},
        {QStringLiteral("exclamationmark.bubble"),
         [](QPainter& p) {
             p.setPen(glyphPen());
             p.drawPath(bubblePath());
             p.drawLine(QPointF(8, 4.3), QPointF(8, 7.3));
             // The brush is set only now, so the bubble above stays hollow. With the 1.3 pen
             // around it the dot has a radius of 0.45 + 0.65 = 1.1 units.
             p.setBrush(Qt::black);
             p.drawEllipse(QPointF(8, 9.2), 0.45, 0.45);
         }},
        {QStringLiteral("checkmark.bubble"),
         [](QPainter& p) {
             p.setPen(glyphPen());
             p.drawPath(bubblePath());
             p.drawPolyline(QPolygonF({QPointF(5.3, 6.8), QPointF(7.2, 8.6), QPointF(10.8, 4.8)}));
         }},
        {QStringLiteral("applewatch"),
         [](QPainter& p) {
             p.setPen(glyphPen());
             p.drawRoundedRect(QRectF(4.2, 4, 7.6, 8), 2, 2);
             p.drawLine(QPointF(5.8, 4), QPointF(6.2, 1.5));
             p.drawLine(QPointF(10.2, 4), QPointF(9.8, 1.5));
             p.drawLine(QPointF(5.8, 12), QPointF(6.2, 14.5));
             p.drawLine(QPointF(10.2, 12), QPointF(9.8, 14.5));
         }},
        {QStringLiteral("exclamationmark.circle"),
         [](QPainter& p) {
             p.setPen(glyphPen());
             p.drawEllipse(QPointF(8, 8), 6.3, 6.3);
             p.drawLine(QPointF(8, 4.6), QPointF(8, 8.6));
             p.setBrush(Qt::black);
             p.drawEllipse(QPointF(8, 11.1), 0.5, 0.5);
         }},
        {QStringLiteral("info.circle"),
         [](QPainter& p) {
             p.setPen(glyphPen());
             p.drawEllipse(QPointF(8, 8), 6.3, 6.3);
             p.drawLine(QPointF(8, 7.2), QPointF(8, 11.4));
             p.setBrush(Qt::black);
             p.drawEllipse(QPointF(8, 4.9), 0.5, 0.5);
         }},
        {QStringLiteral("arrow.down.circle"),
         [](QPainter& p) {
             p.setPen(glyphPen());
             p.drawEllipse(QPointF(8, 8), 6.3, 6.3);
             p.drawLine(QPointF(8, 4.4), QPointF(8, 11.2));
             p.drawPolyline(QPolygonF({QPointF(5.2, 8.6), QPointF(8, 11.4), QPointF(10.8, 8.6)}));
         }},
        {QStringLiteral("arrow.up.circle"),
         [](QPainter& p) {
             p.setPen(glyphPen());
             p.drawEllipse(QPointF(8, 8), 6.3, 6.3);
             p.drawLine(QPointF(8, 4.8), QPointF(8, 11.6));
             p.drawPolyline(QPolygonF({QPointF(5.2, 7.4), QPointF(8, 4.6), QPointF(10.8, 7.4)}));
         }},
        {QStringLiteral("laptopcomputer"),
         [](QPainter& p) {
             p.setPen(glyphPen());
             p.drawRoundedRect(QRectF(3, 3.5, 10, 7), 1.2, 1.2);
             p.drawLine(QPointF(1, 12.8), QPointF(15, 12.8));
         }},
        {QStringLiteral("timer"),
         [](QPainter& p) {
             p.setPen(glyphPen());
             p.drawEllipse(QPointF(8, 9), 5.6, 5.6);
             p.drawLine(QPointF(6.6, 1.6), QPointF(9.4, 1.6));
             // The stem ends at y = 3.4, the top of the dial (9 − 5.6).
             p.drawLine(QPointF(8, 1.6), QPointF(8, 3.4));
             p.drawLine(QPointF(8, 9), QPointF(10.6, 6.4));
         }},
    };
    return glyphs;
}

// Drawn for an unknown name and for a theme icon that is missing or does not load. The frame comes
// before the brush is set, so it stays hollow; without a pen the dot keeps its radius of 2.
void drawFallback(QPainter& p)
{
    p.setPen(glyphPen(1.4));
    p.drawRoundedRect(QRectF(2, 2, 12, 12), 3, 3);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(8, 8), 2, 2);
}

// Values are bare icon names with no folder or extension, because the lookup refuses a slash and
// appends the extension itself. Several symbols may share one icon, as "display" and
// "desktopcomputer" do.
const std::unordered_map<QString, QString>& themeTable()
{
    static const std::unordered_map<QString, QString> table{
        {QStringLiteral("xmark"), QStringLiteral("window-close-symbolic")},
        {QStringLiteral("checkmark"), QStringLiteral("object-select-symbolic")},
        {QStringLiteral("lock"), QStringLiteral("system-lock-screen-symbolic")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("bell.fill"), QStringLiteral("preferences-system-notifications-symbolic")},
        {QStringLiteral("macwindow"), QStringLiteral("focus-windows-symbolic")},
        {QStringLiteral("hand.raised"), QStringLiteral("preferences-desktop-accessibility-symbolic")},
        {QStringLiteral("hand.point.up.left"), QStringLiteral("preferences-desktop-accessibility-symbolic")},
        {QStringLiteral("internaldrive"), QStringLiteral("drive-harddisk-symbolic")},
        {QStringLiteral("externaldrive"), QStringLiteral("drive-harddisk-usb-symbolic")},
        {QStringLiteral("battery.0percent"), QStringLiteral("battery-level-0-symbolic")},
        {QStringLiteral("battery.25percent"), QStringLiteral("battery-level-20-symbolic")},
        {QStringLiteral("battery.100percent"), QStringLiteral("battery-level-100-symbolic")},
        {QStringLiteral("battery.100percent.bolt"), QStringLiteral("battery-level-100-charged-symbolic")},
        {QStringLiteral("arrow.down.to.line"), QStringLiteral("document-save-symbolic")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy-symbolic")},
        {QStringLiteral("folder"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("archivebox"), QStringLiteral("package-x-generic-symbolic")},
        {QStringLiteral("gearshape"), QStringLiteral("emblem-system-symbolic")},
        {QStringLiteral("desktopcomputer"), QStringLiteral("video-display-symbolic")},
        {QStringLiteral("iphone"), QStringLiteral("phone-apple-iphone-symbolic")},
        {QStringLiteral("ipad"), QStringLiteral("computer-apple-ipad-symbolic")},
        {QStringLiteral("keyboard"), QStringLiteral("input-keyboard-symbolic")},
        {QStringLiteral("computermouse"), QStringLiteral("input-mouse-symbolic")},
        {QStringLiteral("rectangle.and.hand.point.up.left"), QStringLiteral("input-touchpad-symbolic")},
        {QStringLiteral("camera"), QStringLiteral("camera-photo-symbolic")},
        {QStringLiteral("web.camera"), QStringLiteral("camera-web-symbolic")},
        {QStringLiteral("headphones"), QStringLiteral("audio-headphones-symbolic")},
        {QStringLiteral("airpodspro"), QStringLiteral("audio-headset-symbolic")},
        {QStringLiteral("mic"), QStringLiteral("audio-input-microphone-symbolic")},
        {QStringLiteral("speaker.wave.2"), QStringLiteral("audio-volume-medium-symbolic")},
        {QStringLiteral("display"), QStringLiteral("video-display-symbolic")},
        {QStringLiteral("printer"), QStringLiteral("printer-symbolic")},
        {QStringLiteral("gamecontroller"), QStringLiteral("input-gaming-symbolic")},
        {QStringLiteral("sdcard"), QStringLiteral("media-flash-symbolic")},
        {QStringLiteral("smartphone"), QStringLiteral("phone-symbolic")},
        {QStringLiteral("book"), QStringLiteral("accessories-dictionary-symbolic")},
        {QStringLiteral("hammer"), QStringLiteral("applications-engineering-symbolic")},
        {QStringLiteral("xmark.octagon"), QStringLiteral("dialog-error-symbolic")},
    };
    return table;
}

// The icon file drawn into `pixels`, fitted by aspect and centred; null when it does not load.
QImage loadIcon(const QString& file, QSize pixels)
{
    // The image keeps a pixel ratio of 1 here, so the painters below work in raw pixels; render()
    // sets the real ratio afterwards.
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QSizeF box(pixels);
    // A 24 × 12 icon in a 32 × 32 box grows to 32 × 16 and starts at y = 8. An empty natural size
    // fills the box.
    const auto fitted = [&](QSizeF natural) {
        const QSizeF size = natural.isEmpty() ? box : natural.scaled(box, Qt::KeepAspectRatio);
        return QRectF(QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2), size);
    };
    if (file.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer svg(file);
        if (!svg.isValid())
            return {};
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, fitted(svg.viewBoxF().size()));
        return image;
    }
    const QImage bitmap(file);
    if (bitmap.isNull())
        return {};
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(fitted(QSizeF(bitmap.size())), bitmap);
    return image;
}

// Fills every drawn pixel with `color`, keeping coverage.
void tint(QImage& image, const QColor& color)
{
    QPainter p(&image);
    // SourceIn multiplies the colour by the alpha already there: a half-covered pixel becomes
    // half-transparent colour, an empty one stays empty. Icons with several colours end up as a
    // flat silhouette.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), color);
}

// Centres the 16-unit box in the image. For 40 × 20 pixels at scale 2 the logical size is 20 × 10,
// the side 10, the offset (5, 0) and one design unit 0.625 logical pixels.
QImage drawGlyph(const Glyph& glyph, QSize pixels, double scale, const QColor& color)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        // Lives in its own scope: tint() opens another painter on the same image, and an image
        // takes one at a time.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QSizeF logical = image.deviceIndependentSize();
        const double side = std::min(logical.width(), logical.height());
        p.translate((logical.width() - side) / 2, (logical.height() - side) / 2);
        p.scale(side / 16, side / 16);
        p.setBrush(Qt::NoBrush);
        glyph(p);
    }
    tint(image, color);
    return image;
}

// Ends in the fallback shape whenever the name, the file or the loading fails, so the caller gets
// a picture and no sign of the failure.
QImage render(const QString& name, QSize pixels, double scale, const QColor& color)
{
    const auto& glyphs = drawnGlyphs();
    if (const auto it = glyphs.find(name); it != glyphs.end())
        return drawGlyph(it->second, pixels, scale, color);
    const QString iconName = Symbols::themeName(name);
    if (!iconName.isEmpty()) {
        const QString file = IconThemeLookup::system().find(iconName);
        QImage image = file.isEmpty() ? QImage() : loadIcon(file, pixels);
        if (!image.isNull()) {
            image.setDevicePixelRatio(scale);
            tint(image, color);
            return image;
        }
    }
    return drawGlyph(drawFallback, pixels, scale, color);
}

} // namespace

namespace Symbols {

QString themeName(const QString& name)
{
    const auto& table = themeTable();
    const auto it = table.find(name);
    return it == table.end() ? QString() : it->second;
}

// Sorted because the hash tables give no fixed order. The tables share no name; one added to both
// would be listed twice.
std::vector<QString> names()
{
    std::vector<QString> out;
    for (const auto& entry : themeTable())
        out.push_back(entry.first);
    for (const auto& entry : drawnGlyphs())
        out.push_back(entry.first);
    std::sort(out.begin(), out.end());
    return out;
}

// Tells only that a table lists the name; the installed themes may still lack the icon, and then
// the fallback is drawn.
bool isKnown(const QString& name)
{
    return themeTable().count(name) > 0 || drawnGlyphs().count(name) > 0;
}

QImage image(const QString& name, QSizeF size, const QColor& color, double scale)
{
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    // Partial pixels round up: 15 × 1.25 = 18.75 gives 19. The 1e-9 absorbs floating-point excess,
    // as 100 × 1.1 comes out just above 110 and would otherwise become 111.
    const QSize pixels(std::max(1, static_cast<int>(std::ceil(size.width() * scale - 1e-9))),
                       std::max(1, static_cast<int>(std::ceil(size.height() * scale - 1e-9))));
    // Empty, negative or NaN sizes and sides above 4096 pixels give a null image, which is not
    // cached.
    if (!(size.width() > 0) || !(size.height() > 0) || pixels.width() > 4096 || pixels.height() > 4096)
        return {};
    // The cache is the one state here: the thread that first asks owns it.
    [[maybe_unused]] static const ThreadChecker cacheThread;
    SORVANE_CHECK_THREAD(cacheThread);
    static std::unordered_map<QString, QImage> cache;
    // The colour enters with its alpha, at 8 bits per channel, and the scale with six significant
    // digits; pixel size and scale together stand for the logical size.
    const QString key = name + QLatin1Char('|') + QString::number(pixels.width()) + QLatin1Char('x')
        + QString::number(pixels.height()) + QLatin1Char('|') + QString::number(scale) + QLatin1Char('|')
        + QString::number(color.rgba(), 16);
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
    // The whole cache is dropped, not the oldest entry. The check comes before the insertion, so
    // at most 257 images are held.
    if (cache.size() > 256)
        cache.clear();
    QImage result = render(name, pixels, scale, color);
    cache.emplace(key, result);
    return result;
}

void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color)
{
    if (rect.isEmpty())
        return;
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Length of the transformed x unit vector, so a rotation alone leaves it at 1. On a device
    // ratio of 2 with the painter scaled by 1.5, a rect 16 wide asks for 48 pixels; the horizontal
    // factor serves both axes.
    const double sx = std::hypot(painter.transform().m11(), painter.transform().m12());
    const QImage img = image(name, rect.size(), color, scale * (sx > 0 ? sx : 1));
    painter.drawImage(rect, img);
}

} // namespace Symbols
