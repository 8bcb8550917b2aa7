#include "app/cards/MessagesBubble.h"

#include "app/cards/PaintedButtons.h"
#include "app/cards/SheetGeometry.h"
#include "app/cards/SheetHost.h"
#include "app/effects/RowBands.h"
#include "app/panels/OpaqueBackdrop.h"
#include "app/time/TimeSource.h"
#include "core/notifications/Bubble.h"
#include "core/orb/SheetState.h"
#include "core/widgets/Format.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace {

constexpr double kPanel = MessageSheet::kPanel;
constexpr double kDisc = MessageSheet::kDisc;
constexpr double kMargin = MessageSheet::kMargin;
constexpr double kSpringResponse = 0.5;
constexpr double kSpringDamping = 0.88;
constexpr double kTapSlop = 6;

} // namespace

MessagesBubble::MessagesBubble(Bubble& bubble, const SheetState& state, SheetHost& host, MessagesScroll& scroll,
                               TimeSource& time, FrameClock& frames, QWidget* parent)
    : HudWindow(parent)
    , m_bubble(bubble)
    , m_state(state)
    , m_host(host)
    , m_scroll(scroll)
    , m_time(time)
    , m_clock(frames)
    , m_open(kSpringResponse, kSpringDamping, 0)
    , m_surface(*this, [this](QImage& picture, const QRegion& area) { draw(picture, area); })
{
    setFixedSize(static_cast<int>(kPanel), static_cast<int>(kPanel));
    const QRegion disc(static_cast<int>(kMargin), static_cast<int>(kMargin), static_cast<int>(kDisc),
                       static_cast<int>(kDisc), QRegion::Ellipse);
    setInputRegion(disc);
    setFallbackMask(fallbackShape());
    m_open.reset(m_state.isOpen() ? 1 : 0, m_time.mediaTime());
    m_wasOpen = m_state.isOpen();
    m_ageTimer = m_time.makeTimer(Timer::Precision::Precise);
    m_ageTimer->onFire = [this] { wake(); };
    readModel();
    m_bubbleChanged = m_bubble.changed.connect([this] {
        m_groupsStale = true;
        wake();
    });
    m_stateChanged = m_state.changed.connect([this] { wake(); });
    // The title is the sheet's close button, for screen readers too.
    PaintedButtons::describe(
        *this, {{[this] { return QStringLiteral("Close ") + QString::fromStdString(MessageSheet::title(m_app)); },
                 [this] {
                     if (openProgress() <= 0)
                         return QRect();
                     return openTransform().mapRect(titleRect().translated(kMargin, kMargin)).toAlignedRect();
                 },
                 [this] {
                     if (m_state.isOpen())
                         m_host.closeSheet();
                 }}});
}

MessagesBubble::~MessagesBubble() = default;

std::optional<std::string> MessagesBubble::appID() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return MessageSheet::appID(m_state.isOpen(), m_state.selectedApp(), m_state.lastSelectedApp());
}

void MessagesBubble::readModel()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_appID = appID();
    m_app = MessageSheet::appOf(m_appID, m_bubble.watched());
    if (m_groupsStale) {
        m_groups = m_bubble.groups();
        m_groupsStale = false;
    }
    m_entries = MessageSheet::entriesOf(m_appID, m_groups);
}

const MessageRowView& MessagesBubble::viewFor(const NoteGroup::Entry& entry)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    auto& slot = m_views[entry.id()];
    // A notification's texts never change under its id; an entry keeps its id while more
    // identical notes join it, and is measured again then (the count narrows the text).
    if (!slot || slot->count() != entry.count)
        slot = std::make_unique<MessageRowView>(entry);
    return *slot;
}

const MessageRowView& MessagesBubble::rowView(std::size_t index) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return *m_views.at(m_entries.at(index).id());
}

std::vector<double> MessagesBubble::heights()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    std::vector<double> result;
    result.reserve(m_entries.size());
    std::set<std::string> live;
    for (const NoteGroup::Entry& entry : m_entries) {
        result.push_back(viewFor(entry).height());
        live.insert(entry.id());
    }
    std::erase_if(m_views, [&](const auto& kv) { return !live.contains(kv.first); });
    return result;
}

void MessagesBubble::reset()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_scroll.state = CurvedScroll(static_cast<int>(m_entries.size()));
    m_scroll.last.reset();
    m_scroll.state.heights = m_heights;
    m_shownApp = m_appID;
}

void MessagesBubble::frame()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    readModel();
    m_heights = heights();
    std::vector<std::string> ids;
    ids.reserve(m_entries.size());
    for (const auto& e : m_entries)
        ids.push_back(e.id());
    if (!m_appeared) {
        m_appeared = true;
        reset();
    } else if (m_appID != m_shownApp) {
        reset();
    } else if (ids != m_entryIds) {
        m_scroll.state.count = static_cast<int>(m_entries.size());
        m_scroll.state.heights = m_heights;
    }
    m_entryIds = std::move(ids);

    // The scroll steps by media time, as the opening spring does: a wall clock set back
    // or forward would move it by the jump.
    const double now = m_time.mediaTime();
    const double dt = m_scroll.last ? now - *m_scroll.last : kFrameInterval;
    m_scroll.last = now;
    const bool scrolling = m_scroll.state.step(dt);
    const double offset = m_scroll.state.offset;
    const double stretch = m_scroll.state.stretch();

    m_placed = MessageSheet::placedRows(m_heights, offset, stretch);

    if (m_state.isOpen() != m_wasOpen) {
        m_wasOpen = m_state.isOpen();
        m_open.retarget(m_wasOpen ? 1 : 0, m_time.mediaTime());
    }
    m_stale = false;
    updateIfChanged();
    settleIfIdle(scrolling);
}

void MessagesBubble::wake()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_stale = true;
    if (isVisible() && !m_frames.isActive())
        m_frames = m_clock.subscribe([this](double) { frame(); });
}

void MessagesBubble::settleIfIdle(bool scrolling)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // The next change of a displayed age: whole minutes below an hour ("now" counts as the
    // first), whole hours below a day, then whole days.
    const double now = m_time.wallTime();
    double soonest = std::numeric_limits<double>::infinity();
    for (const MessageSheet::PlacedRow& placed : m_placed) {
        const double age = std::max(0.0, now - m_entries.at(placed.index).note.date);
        const double unit = age < 3600 ? 60 : age < 86400 ? 3600 : 86400;
        soonest = std::min(soonest, (std::floor(age / unit) + 1) * unit - age);
    }
    if (std::isfinite(soonest))
        m_ageTimer->start(soonest, Timer::Repeat::Once);
    else
        m_ageTimer->stop();

    if (m_stale || scrolling || !m_open.isSettled(m_time.mediaTime()))
        return;
    m_frames.reset();
    // The next frame after a pause steps the scroll by one frame, not by the pause.
    m_scroll.last.reset();
}

MessagesBubble::PictureKey MessagesBubble::pictureKey() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    PictureKey key;
    key.title = MessageSheet::title(m_app);
    key.app = m_appID;
    key.empty = m_entries.empty();
    key.open = openProgress();
    // The anchor is where the disc grows from: fully open (scale 1) or fully closed (nothing
    // drawn) it moves no pixel, and while the sheet is open the bar moves it with the
    // selected icon's float, at every refresh.
    if (key.open > 0 && key.open != 1) {
        const auto anchor = m_state.sheetAnchor();
        key.anchor = {anchor.x, anchor.y};
    }
    const double now = m_time.wallTime();
    key.rows.reserve(m_placed.size());
    for (const MessageSheet::PlacedRow& placed : m_placed) {
        const NoteGroup::Entry& entry = m_entries.at(placed.index);
        key.rows.push_back({entry.id(), entry.count, m_heights.at(placed.index), placed.row.dy, placed.row.scale,
                            placed.row.tilt, placed.row.opacity, Format::ago(std::max(0.0, now - entry.note.date))});
    }
    return key;
}

QRegion MessagesBubble::fallbackShape() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // The disc's whole pixels as the opening draws it; without a compositor it lies on the
    // opaque backdrop, which reaches past it, so every pixel kept is opaque.
    if (openProgress() <= 0)
        return {};
    return SheetGeometry::discRegion(openTransform());
}

void MessagesBubble::updateIfChanged()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // An idle open sheet shows the same picture frame after frame: only a change of its rows,
    // app, opening spring, scroll or a row's displayed age is painted.
    PictureKey key = pictureKey();
    if (m_backdrop.follow())
        m_painted.reset();
    if (m_painted && key == *m_painted)
        return;
    // Only the opening moves the disc, its shadow and its rim; anything else changes the
    // disc's own square (rows, scroll, title).
    if (!m_painted || key.open != m_painted->open || key.anchor != m_painted->anchor) {
        setFallbackMask(fallbackShape());
        m_surface.markWhole();
    } else {
        m_surface.markChanged(
            openTransform().mapRect(QRectF(kMargin, kMargin, kDisc, kDisc)).toAlignedRect().adjusted(-1, -1, 1, 1));
    }
    m_painted = std::move(key);
    // Straight to the window where it allows: at the display rate a repaint through the
    // toolkit would wait for the X server every frame.
    (void)m_surface.show();
}

double MessagesBubble::openProgress() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_open.value(m_time.mediaTime());
}

bool MessagesBubble::isFrameClockRunning() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_frames.isActive();
}

QTransform MessagesBubble::openTransform() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto anchor = m_state.sheetAnchor();
    return SheetGeometry::opening(openProgress(), QPointF(anchor.x, anchor.y));
}

QTransform MessagesBubble::rowTransform(const MessageSheet::PlacedRow& placed) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return SheetGeometry::row(placed, m_heights.at(placed.index));
}

QRectF MessagesBubble::titleRect() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return SheetTitle::rect(MessageSheet::title(m_app), m_appID.has_value());
}

void MessagesBubble::buildSurface(double ratio)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_surfaceRatio = ratio;
    m_glass = SheetGlass::draw(ratio);
    const int disc = static_cast<int>(std::ceil(kDisc * ratio));
    m_content = QImage(disc, disc, QImage::Format_ARGB32_Premultiplied);
    m_content.setDevicePixelRatio(ratio);
}

void MessagesBubble::paintContent(QPainter& p)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double now = m_time.wallTime();

    for (const MessageSheet::PlacedRow& placed : m_placed) {
        p.save();
        p.setTransform(rowTransform(placed), true);
        p.setOpacity(placed.row.opacity);
        p.drawImage(QPointF(0, 0), rowView(placed.index).image(now, m_entries[placed.index].note.date, m_surfaceRatio));
        p.restore();
    }

    // The title and the empty text, laid out only when what they say changes.
    const SheetTitle::Content title{MessageSheet::title(m_app), m_appID, m_entries.empty(),
                                    MessageSheet::emptyText(m_app), m_surfaceRatio};
    p.drawImage(QPointF(0, 0), m_title.picture(title, [this](const std::string& app) { return m_host.icon(app); }));
}

void MessagesBubble::render(QPainter& painter)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (prepare(painter.device() ? painter.device()->devicePixelRatioF() : 1.0))
        composite(painter, OpaqueBackdrop::isWanted());
}

bool MessagesBubble::prepare(double ratio)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (std::clamp(openProgress(), 0.0, 1.0) <= 0)
        return false;
    if (m_glass.surface.isNull() || ratio != m_surfaceRatio)
        buildSurface(ratio);

    m_content.fill(Qt::transparent);
    RowBands::paint(m_content, m_content.rect(), [&](QPainter& content) {
        paintContent(content);
        content.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        content.setOpacity(1);
        content.drawImage(QPointF(0, 0), m_glass.mask);
    });
    return true;
}

void MessagesBubble::composite(QPainter& painter, bool overBackdrop) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QTransform opening = openTransform();
    if (overBackdrop) {
        // Its reach is in the window's points: drawn inside the opening's scale it would
        // shrink with the disc, and a small disc's shape would keep pixels it does not cover.
        painter.setRenderHint(QPainter::Antialiasing);
        OpaqueBackdrop::paintEllipse(painter, opening.mapRect(QRectF(kMargin, kMargin, kDisc, kDisc)));
    }
    painter.setTransform(opening, true);
    painter.setOpacity(std::clamp(openProgress(), 0.0, 1.0));
    painter.drawImage(QPointF(0, 0), m_glass.surface);
    painter.drawImage(QPointF(kMargin, kMargin), m_content);
    painter.drawImage(QPointF(0, 0), m_glass.rim);
    painter.restore();
}

bool MessagesBubble::tap(QPointF point)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    bool invertible = false;
    const QPointF local = openTransform().inverted(&invertible).map(point) - QPointF(kMargin, kMargin);
    if (!invertible || openProgress() <= 0)
        return false;
    if (!SheetGeometry::isOnDisc(local))
        return false;
    if (titleRect().contains(local)) {
        if (m_state.isOpen())
            m_host.closeSheet();
        return true;
    }
    // Later rows are drawn over earlier ones.
    for (auto it = m_placed.rbegin(); it != m_placed.rend(); ++it) {
        const QTransform t = rowTransform(*it).inverted(&invertible);
        if (!invertible)
            continue;
        const QPointF inRow = t.map(local);
        if (QRectF(0, 0, MessageSheet::kRowWidth, m_heights.at(it->index)).contains(inRow)) {
            const AppNotification note = m_entries.at(it->index).note;
            m_host.open(note);
            return true;
        }
    }
    return false;
}

double MessagesBubble::wheelDelta(QPointF angleDelta, QPointF pixelDelta)
{
    if (!pixelDelta.isNull())
        return pixelDelta.y();
    return angleDelta.y() / 120.0 * 8;
}

void MessagesBubble::paintEvent(QPaintEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    ++m_paints;
    if (m_backdrop.follow())
        m_surface.markWhole();
    m_surface.paint(*event);
}

void MessagesBubble::draw(QImage& picture, const QRegion& area)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Drawn a band of rows at a time, so QPainter never hands its fills to the thread pool
    // (see RowBands); the content is drawn once, and each band only puts the layers together.
    PictureSurface::clear(picture, area);
    if (!prepare(picture.devicePixelRatio()))
        return;
    for (const QRect& rect : area)
        RowBands::paint(picture, rect, [&](QPainter& band) { composite(band, m_backdrop.isOn()); });
}

void MessagesBubble::showEvent(QShowEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    HudWindow::showEvent(event);
    readModel();
    m_heights = heights();
    // The scroll starts over for the first showing and for another app; shown again for
    // the same app, the list is where the user left it.
    if (!m_appeared || m_appID != m_shownApp)
        reset();
    m_appeared = true;
    // Being shown paints the whole window, as the sheet stands now.
    m_surface.markWhole();
    m_frames.reset();
    wake();
}

void MessagesBubble::hideEvent(QHideEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    QWidget::hideEvent(event);
    m_frames.reset();
    m_ageTimer->stop();
    m_painted.reset();
}

void MessagesBubble::mousePressEvent(QMouseEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position();
}

void MessagesBubble::mouseReleaseEvent(QMouseEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto start = m_pressAt;
    m_pressAt.reset();
    if (event->button() != Qt::LeftButton || !start)
        return;
    const QPointF travel = event->position() - *start;
    if (std::hypot(travel.x(), travel.y()) > kTapSlop)
        return;
    (void)tap(event->position());
}

void MessagesBubble::wheelEvent(QWheelEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_scroll.state.scroll(wheelDelta(QPointF(event->angleDelta()), QPointF(event->pixelDelta())));
    wake();
    event->accept();
}
