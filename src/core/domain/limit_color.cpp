#include "core/domain/limit_color.h"

#include <algorithm>
#include <cmath>

namespace pm {

namespace {
quint32 channel(Argb c, int shift) { return (c >> shift) & 0xFFu; }
}  // namespace

Argb blendArgb(Argb from, Argb to, double t) {
  if (std::isnan(t)) t = 1.0;
  t = std::clamp(t, 0.0, 1.0);
  Argb out = 0;
  for (int shift : {24, 16, 8, 0}) {
    const double a = channel(from, shift);
    const double b = channel(to, shift);
    const long v = std::clamp(std::lround(a + (b - a) * t), 0L, 255L);
    out |= static_cast<Argb>(v) << shift;
  }
  return out;
}

Argb limitColor(double ratio) {
  if (std::isnan(ratio)) return AppColors::red;
  if (ratio <= 0.75) return blendArgb(AppColors::green, AppColors::amber, ratio / 0.75);
  return blendArgb(AppColors::amber, AppColors::red, (ratio - 0.75) / 0.25);
}

}  // namespace pm
