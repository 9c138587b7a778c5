#pragma once

#include "core/domain/icon_glyph.h"
#include "core/theme/app_theme.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

#include <cmath>

class QDialog;
class QFrame;
class QLabel;
class QPainter;
class QPushButton;
class QRectF;
class QWidget;

namespace pm {

// Code points of the "Material Icons" font used by the shared components.
enum class MaterialIcon : char16_t {
  error = 0xE000,
  errorOutline = 0xE001,
  add = 0xE145,
  inbox = 0xE156,
  refresh = 0xE5D5,
  info = 0xE88E,
  check = 0xE5CA,
  close = 0xE5CD,
  timer = 0xE425,
  palette = 0xE40A,
};

QFont materialIconFont(int pixelSize);
QString materialGlyph(MaterialIcon icon);
// The glyph drawn centred in a square pixmap (device pixel ratio applied).
QPixmap materialIconPixmap(MaterialIcon icon, const QColor& color, int size, qreal dpr = 1.0);

// An icon of either font: a "Material Icons" glyph or one of the app's tier glyphs (painted).
struct IconRef {
  enum class Font { material, tier };
  Font font = Font::material;
  char32_t codePoint = 0;
  static IconRef material(MaterialIcon icon) { return {Font::material, char32_t(icon)}; }
  static IconRef tier(char32_t codePoint) { return {Font::tier, codePoint}; }
  // A glyph of the domain's icon data: LarchwellIcons glyphs are painted, Material ones come from the font.
  static IconRef of(const IconGlyph& glyph) {
    return {glyph.font == IconFont::larchwell ? Font::tier : Font::material, glyph.codePoint};
  }
  void paint(QPainter& painter, const QRectF& box, const QColor& color) const;
  QPixmap pixmap(const QColor& color, int size, qreal dpr = 1.0) const;
  bool operator==(const IconRef&) const = default;
};

// Colour roles that the style sheet gives labels (see the theme's QLabel[pmColor] rules).
enum class TextColor { normal, subdued, primary, error };

// Sets a label's text style, weight, letter spacing and colour role.
void styleLabel(QLabel* label, TextStyle style, int weight = -1, double letterSpacing = kDefaultSpacing,
                TextColor color = TextColor::normal);
// Marks a push button for the style sheet: "filled", "text", "tonal", "outlined" (empty: raised).
void setButtonKind(QWidget* button, const char* kind);
// The 40-pixel "Back" arrow of a full-page screen's bar.
QPushButton* backArrowButton(const QString& objectName, QWidget* parent);
// Re-reads a widget's dynamic properties into its style.
void repolish(QWidget* widget);

// The app's tier glyphs (code points U+E000 … U+E013), painted as simple shapes in `box`.
void paintTierGlyph(QPainter& painter, const QRectF& box, char32_t codePoint, const QColor& color);
QPixmap tierGlyphPixmap(char32_t codePoint, const QColor& color, int size, qreal dpr = 1.0);

// Makes the dialog frameless and fills it with the app's rounded dialog surface; its content goes on
// the surface.
QFrame* dialogSurface(QDialog* dialog, int minWidth = 0);

}  // namespace pm
