#pragma once

#include "core/domain/timeline_entry.h"
#include "features/home/presentation/timeline_bar_paint.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <functional>

class QPainter;

namespace pm {

class InfoOverlay;

// The information bubble of an entry: category, planned or automatic, label, times and duration.
QWidget* TimelineEntryBubble(const TimelineEntry& entry, QColor color);

// How a bar looks in each view: the strip fills more opaquely, writes larger "zzz" and may carry its label.
enum class BarStyle { week, strip };

// The painted content of one bar: hatched for sport, screen time and exams, else filled by how it was
// recorded; sleep says "zzz".
class EntryBarContent : public QWidget {
  Q_OBJECT
 public:
  EntryBarContent(TimelineEntry entry, BarStyle style, QWidget* parent = nullptr);
  const TimelineEntry& entry() const { return _entry; }
  // The strip writes the label inside bars whose full width is at least 40 pixels.
  void setShowLabel(bool show);
  bool showsLabel() const { return _showLabel; }
  static bool isHatched(const TimelineEntry& entry);
  static timeline::BarLook look(const TimelineEntry& entry, BarStyle style);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct StripPictureKey {
    QSize size;
    qreal dpr = 0;
    bool label = false;
    QRgb error = 0;
    bool operator==(const StripPictureKey&) const = default;
  };
  void paintBar(QPainter& p) const;

  TimelineEntry _entry;
  BarStyle _style;
  bool _showLabel = false;
  StripPictureKey _stripKey;
  QPixmap _stripPicture;
};

// Paints an entry's bar of `size` at the painter's origin, as EntryBarContent does; the week view paints
// its bars this way, many to one widget.
void paintEntryBar(QPainter& p, QSize size, const TimelineEntry& entry, BarStyle style,
                   bool showLabel = false);

// A bar with its bubble: hover shows it, a tap toggles it, a long press (held, or a right-click) runs
// `onLongPress` when given, else shows the bubble with a barrier.
InfoOverlay* makeEntryBar(const TimelineEntry& entry, BarStyle style, std::function<void()> onLongPress,
                          QWidget* parent);

}  // namespace pm
