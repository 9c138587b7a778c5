#pragma once

#include "core/domain/timeline_entry.h"
#include "features/home/presentation/timeline_bar_paint.h"
#include "features/home/presentation/timeline_input.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace pm {

// The information bubble of an entry: category, planned or automatic, label, times and duration.
QWidget* TimelineEntryBubble(const TimelineEntry& entry, QColor color);

// How a bar looks in each view: the strip fills more opaquely, writes larger "zzz" and may carry its label.
enum class BarStyle { week, strip };

// Sport, screen time and exams are hatched; the rest is filled by how it was recorded.
bool isHatchedBar(const TimelineEntry& entry);
timeline::BarLook entryBarLook(const TimelineEntry& entry, BarStyle style);

// Paints an entry's bar of `size` at the painter's origin (sleep says "zzz"); the week view and the strip
// paint their bars this way, many to one widget.
void paintEntryBar(QPainter& p, QSize size, const TimelineEntry& entry, BarStyle style,
                   bool showLabel = false);

// The strip's picture of an entry's bar, kept in the pixmap cache: bars that look alike share it, also
// with the strip of a screen opened again, and repaints do not lay labels out again.
QPixmap stripBarPicture(const TimelineEntry& entry, QSize size, qreal dpr, bool showLabel);

// The pointer on entry bars painted by one area (bars with `entry`, `rect` and `shown`): a bar answers
// while shown, and its bubble tells its entry. `bars` outlives the pointer (a member of the same view).
template <typename Bar>
PaintedBarPointer::Callbacks entryBarPointer(const std::vector<Bar>& bars, std::function<int(QPoint)> barAt,
                                             std::function<bool(int)> longPress = {}) {
  return PaintedBarPointer::Callbacks{
      .barAt = std::move(barAt),
      .shownRect = [&bars](int bar) -> std::optional<QRect> {
        if (bar < 0 || bar >= int(bars.size()) || !bars[bar].shown) return std::nullopt;
        return bars[bar].rect;
      },
      .bubbleContent =
          [&bars](int bar) {
            const TimelineEntry& e = bars[bar].entry;
            return TimelineEntryBubble(e, QColor::fromRgba(e.color()));
          },
      .longPress = std::move(longPress),
  };
}

}  // namespace pm
