#pragma once

#include <QFont>
#include <QImage>
#include <QRect>

#include <string>

// The flat pictures the orb's layers draw under their icons' turns, each drawn once per
// scale or count and kept: the padded icon, the selection outline, the unread badge and
// the hub's disc. Each lies in a clear border of kPadPixels: such pictures are drawn
// without antialiasing (a turned, antialiased image is many small fills, which QPainter
// hands to its threads), and smooth filtering over the border softens the edge.
namespace OrbLayerPictures {

inline constexpr int kPadPixels = 2;

// The badge's text face.
[[nodiscard]] QFont badgeFont();
// The picture in a clear border of kPadPixels, premultiplied; null for none.
[[nodiscard]] QImage padded(const QImage& picture);
// The selection outline round an icon of `iconSide` points: a rounded square `inset`
// points outside it, its 2-point line reaching `reach` points out, at `scale`; in icon
// points its top-left corner lies at -reach.
[[nodiscard]] QImage outline(double iconSide, double inset, double reach, double scale);
// The badge showing `text` in a frame `width` points wide.
[[nodiscard]] QImage badge(const std::string& text, double width, double scale);
// The hub's disc and edge for a hub of `side` points, in a clear point round it.
[[nodiscard]] QImage hubDisc(double side, double scale);

// The pixels of `picture` a bilinear filter can take colour from: those not wholly
// transparent, with one clear pixel round them (within the picture). Drawn through the
// same transform, this part alone gives the same pixels as the whole picture, whose
// transparent rest leaves what lies under it as it is. Empty for a clear picture.
[[nodiscard]] QRect reach(const QImage& picture);

} // namespace OrbLayerPictures
