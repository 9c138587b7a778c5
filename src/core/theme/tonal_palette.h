#pragma once

#include <QColor>

namespace pm {

// A hue and a colourfulness at any tone (0 black … 100 white). Tones are CIE L*, hue and chroma come from
// CIE LCh(ab); a tone whose chroma falls outside sRGB keeps its hue and lightness and loses chroma.
class TonalPalette {
 public:
  TonalPalette(double hueDegrees, double chroma) : _hue(hueDegrees), _chroma(chroma) {}
  static TonalPalette fromColor(const QColor& color);

  QColor tone(double t) const;
  double hue() const { return _hue; }
  double chroma() const { return _chroma; }

 private:
  double _hue;
  double _chroma;
};

// L*, chroma and hue (degrees) of an sRGB colour.
struct Lch {
  double l = 0;
  double c = 0;
  double h = 0;
};
Lch toLch(const QColor& color);
// The sRGB colour of L*, chroma and hue, with chroma reduced until it fits.
QColor fromLch(double l, double c, double h);

}  // namespace pm
