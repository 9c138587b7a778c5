#pragma once

#include "core/constants/colors.h"

namespace pm {

// Channel-wise linear blend from `from` (t = 0) to `to` (t = 1); t is clamped to 0..1, NaN counts as 1.
Argb blendArgb(Argb from, Argb to, double t);

// The colour of a usage-to-limit ratio: green up to amber at 0.75, amber up to red at 1 and above.
// A ratio that is not a number gets the full-limit colour.
Argb limitColor(double ratio);

}  // namespace pm
