#pragma once

#include "core/di/di.h"
#include "core/widgets/provider_watcher.h"
#include "features/home/application/timeline_data.h"
#include "features/home/presentation/timeline_geometry.h"
#include "features/home/presentation/timeline_input.h"

#include <QHash>
#include <QPixmap>
#include <QRect>
#include <QStaticText>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QLabel;
class QStackedLayout;

namespace pm {

class BottomSheet;
class InfoBubble;
class WeekTimeline;

// The painted track of the strip: its band, the empty text, the hour ticks with their labels and the
// now marker. Label texts are laid out once and kept for the life of the view.
class BackgroundPainter {
 public:
  struct Inputs {
    timeline::StripView view;
    QDateTime origin;
    QDateTime now;
    bool empty = false;
    QString emptyText;
    QColor base;
  };
  void paint(QPainter& p, const Inputs& in);
  // Whether the track must be painted again for new inputs.
  static bool shouldRepaint(const Inputs& before, const Inputs& after);
  int cachedTexts() const { return int(_tp.size()); }

 private:
  const QStaticText& text(const QString& text, const QColor& color, int weight);
  QHash<QString, QStaticText> _tp;
};

class StripBand;

// The home strip: "Today" over a 72-pixel band of the entries from two days back to the end of
// tomorrow. Ctrl+wheel zooms about the pointer, drags pan and fling, the wheel scrolls; a bar shows its
// bubble (hover shows it, a tap toggles it, a long press or a right-click shows it until a press
// elsewhere); a tap elsewhere on the band opens "Recent activity". The bars are painted by the band and
// hit-tested by their rectangles.
class TodayTimeline : public ConsumerWidget {
  Q_OBJECT
 public:
  explicit TodayTimeline(ProviderContainer* container = nullptr, QWidget* parent = nullptr);

  const timeline::StripView& view() const { return _view; }
  const std::vector<TimelineEntry>& entries() const { return _entries; }
  QString emptyText() const { return _emptyText; }
  QWidget* band() const;
  // One bar per entry, in entry order, later ones on top: while shown, its rectangle in the band and
  // whether its label is written inside (its full width is at least 40 pixels).
  struct Bar {
    TimelineEntry entry;
    QRect rect;
    bool shown = false;
    bool label = false;
  };
  const std::vector<Bar>& bars() const { return _bars; }
  // The topmost shown bar at a point of the band, or -1.
  int barAt(QPoint bandPos) const;
  // The bar whose bubble is open, or -1, and its bubble.
  int openBar() const;
  InfoBubble* bubble() const;
  void zoomAt(double bandX, double scale);
  void panBy(double dx);
  // Opens the "Recent activity" sheet.
  BottomSheet* showWeekSheet();

 protected:
  void build(WidgetRef& ref) override;

 private:
  friend class StripBand;
  void bandResized(int width);
  void initLayoutIfReady();
  void relayout();
  void paintBars(QPainter& p, const QRect& exposed);

  // A bar's picture as last drawn, kept while its size and look stay.
  struct BarPicture {
    QSize size;
    qreal dpr = 0;
    bool label = false;
    QRgb error = 0;
    QPixmap pixmap;
  };

  ProviderContainer* _container;
  StripBand* _band;
  PaintedBarPointer* _pointer;
  std::vector<Bar> _bars;
  std::vector<BarPicture> _pictures;
  std::vector<std::pair<double, double>> _spans;  // each bar's start and end in hours from the origin
  QDateTime _spansOrigin;
  timeline::StripView _view;
  int _dayStartHour = 7;
  bool _laidOut = false;
  bool _userMoved = false;  // zoomed or panned: sizes no longer reset the first view
  bool _hasValue = false;
  std::vector<TimelineEntry> _entries;
  QString _emptyText;
  QDateTime _now;
  Fling _fling;
};

// The content of the "Recent activity" sheet: the 29-day week view with its legend.
class WeekSheet : public ConsumerWidget {
  Q_OBJECT
 public:
  explicit WeekSheet(ProviderContainer* container = nullptr, QWidget* parent = nullptr);
  WeekTimeline* timeline() const { return _timeline; }

 protected:
  void build(WidgetRef& ref) override;

 private:
  ProviderContainer* _container;
  QStackedLayout* _stack;
  QWidget* _loading;
  QWidget* _error;
  WeekTimeline* _timeline = nullptr;
  std::shared_ptr<const EntryColumns> _columns;  // a new object for every value the provider settles on
  bool _listening = false;
};

// Study, sport and sleep swatches with their names.
QWidget* makeTimelineLegend(QWidget* parent = nullptr);

BottomSheet* showWeekSheet(QWidget* context, ProviderContainer* container = nullptr);

}  // namespace pm
