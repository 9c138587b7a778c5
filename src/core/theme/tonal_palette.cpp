#include "core/theme/tonal_palette.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pm {
namespace {

constexpr double kWhiteX = 95.047;
constexpr double kWhiteY = 100.0;
constexpr double kWhiteZ = 108.883;

double linearize(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double delinearize(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }
double labF(double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; }
double labFInv(double f) {
  const double f3 = f * f * f;
  return f3 > 216.0 / 24389.0 ? f3 : (116.0 * f - 16.0) / (24389.0 / 27.0);
}

// Linear sRGB channels (may fall outside 0..1) of an LCh colour.
void lchToLinear(double l, double c, double h, double rgb[3]) {
  const double hr = h * std::numbers::pi / 180.0;
  const double a = c * std::cos(hr);
  const double b = c * std::sin(hr);
  const double fy = (l + 16.0) / 116.0;
  const double fx = fy + a / 500.0;
  const double fz = fy - b / 200.0;
  const double x = labFInv(fx) * kWhiteX / 100.0;
  const double y = labFInv(fy) * kWhiteY / 100.0;
  const double z = labFInv(fz) * kWhiteZ / 100.0;
  rgb[0] = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
  rgb[1] = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
  rgb[2] = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
}

bool inGamut(const double rgb[3]) {
  constexpr double eps = 1e-4;
  return std::all_of(rgb, rgb + 3, [](double v) { return v >= -eps && v <= 1.0 + eps; });
}

}  // namespace

Lch toLch(const QColor& color) {
  const double r = linearize(color.redF());
  const double g = linearize(color.greenF());
  const double b = linearize(color.blueF());
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) * 100.0;
  const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) * 100.0;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) * 100.0;
  const double fx = labF(x / kWhiteX);
  const double fy = labF(y / kWhiteY);
  const double fz = labF(z / kWhiteZ);
  const double l = 116.0 * fy - 16.0;
  const double a = 500.0 * (fx - fy);
  const double bb = 200.0 * (fy - fz);
  double h = std::atan2(bb, a) * 180.0 / std::numbers::pi;
  if (h < 0) h += 360.0;
  return {l, std::hypot(a, bb), h};
}

QColor fromLch(double l, double c, double h) {
  l = std::clamp(l, 0.0, 100.0);
  double rgb[3];
  lchToLinear(l, c, h, rgb);
  if (!inGamut(rgb)) {
    // Bisect the largest chroma that still fits.
    double lo = 0.0, hi = c;
    for (int i = 0; i < 24; ++i) {
      const double mid = (lo + hi) / 2.0;
      lchToLinear(l, mid, h, rgb);
      (inGamut(rgb) ? lo : hi) = mid;
    }
    lchToLinear(l, lo, h, rgb);
  }
  auto channel = [](double v) { return std::clamp(delinearize(std::clamp(v, 0.0, 1.0)), 0.0, 1.0); };
  return QColor::fromRgbF(float(channel(rgb[0])), float(channel(rgb[1])), float(channel(rgb[2])));
}

TonalPalette TonalPalette::fromColor(const QColor& color) {
  const Lch lch = toLch(color);
  return {lch.h, lch.c};
}

QColor TonalPalette::tone(double t) const {
  if (t >= 100.0) return QColor(255, 255, 255);
  if (t <= 0.0) return QColor(0, 0, 0);
  return fromLch(t, _chroma, _hue);
}

}  // namespace pm
