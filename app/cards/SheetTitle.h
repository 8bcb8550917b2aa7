#pragma once

#include <QIcon>
#include <QImage>
#include <QRectF>

#include <functional>
#include <optional>
#include <string>

// The message sheet's title (the selected app's icon and name; a tap on it closes the sheet)
// and the text it shows without notifications, drawn together into one picture the disc's
// size, and drawn again only when what they say changes. Main thread (it draws text).
class SheetTitle final {
public:
    // What the picture shows.
    struct Content {
        std::string title;
        std::optional<std::string> app; // the app whose icon goes before the title
        bool empty = true;              // no rows: the empty text shows
        std::string emptyText;
        double ratio = 0;
        friend bool operator==(const Content&, const Content&) = default;
    };

    // The title's rectangle in the disc (240-point space, top-left origin).
    [[nodiscard]] static QRectF rect(const std::string& title, bool withIcon);

    // The picture of `content`; `icon` gives the app's icon, asked only when it is drawn.
    [[nodiscard]] const QImage& picture(const Content& content, const std::function<QIcon(const std::string&)>& icon);

private:
    static void paint(QPainter& painter, const Content& content, const QIcon& icon);

    std::optional<Content> m_content;
    QImage m_picture;
};
