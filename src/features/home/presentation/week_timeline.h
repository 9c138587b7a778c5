#pragma once

#include "core/di/di.h"
#include "features/home/application/timeline_data.h"
#include "features/home/presentation/timeline_geometry.h"
#include "features/home/presentation/timeline_input.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMouseEvent;
class QPainter;

namespace pm {

class InfoBubble;

struct WeekTimelineParams {
  QList<QDate> days;                             // one per column
  std::shared_ptr<const EntryColumns> columns;   // one list per day; its identity keys the resolution cache
  int firstHour = 0;                             // hour of day at the top of every column
  int lastHour = 24;                             // at the bottom; above 24 reaches into the next day
  int shiftHour = 0;                             // 0 splits overnight sleep at midnight, else moves it on
  bool dimNonSleep = false;
  std::optional<int> initialHour;
  std::optional<QDate> focusDate;
};

// The multi-day timeline: one column per day, time running downwards, Ctrl+wheel zoom about the
// pointer (with Shift: the height), drags that pan and fling, a dashed now line in today's column and a
// bubble on every bar (hover shows it, a tap toggles it). A long press (held, or a right-click) on a
// stored session opens the session editor, on any other bar it shows the bubble until a press elsewhere.
// The bars are painted by the column area and hit-tested by their rectangles: a zoom step only moves
// numbers and repaints once.
class WeekTimeline : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kAxisWidth = 22;
  static constexpr int kAxisGap = 4;

  WeekTimeline(WeekTimelineParams params, ProviderContainer* container = nullptr, QWidget* parent = nullptr);
  ~WeekTimeline() override;
  // New data or frame; zoom and offsets stay.
  void setParams(WeekTimelineParams params);
  const WeekTimelineParams& params() const { return _params; }

  static EntryColumns resolveOvernightSleep(const QList<QDate>& days, const EntryColumns& columns, int shiftHour) {
    return pm::resolveOvernightSleep(days, columns, shiftHour);
  }

  const timeline::WeekView& view() const { return _view; }
  const EntryColumns& resolvedColumns() const { return _resolved; }
  int resolveCount() const { return _resolveCount; }
  // Zooms about a point of the column area (date header included) by a factor per axis.
  void zoomAt(QPointF areaPos, double scaleX, double scaleY);
  // Pans by a distance in pixels, as a drag does.
  void panBy(QPointF delta);
  QWidget* columnArea() const { return _area; }
  // One bar of the view: its column and entry and, while shown, its rectangle in the column area.
  struct Bar {
    int column = 0;
    TimelineEntry entry;
    QRect rect;
    bool shown = false;
  };
  // The bars, column by column in list order, later ones on top; those not shown lie outside the view.
  const std::vector<Bar>& bars() const { return _bars; }
  // The topmost shown bar at a point of the column area, or -1.
  int barAt(QPoint areaPos) const;
  // The bar whose bubble is open, or -1, and its bubble.
  int openBar() const;
  InfoBubble* bubble() const;
  // Places bars and repaints after the numbers changed.
  void relayout();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class WeekColumnArea;
  void areaResized(QSize size);
  void resolveIfNeeded();
  void rebuildBars();
  void openEditorFor(const QString& sessionId);
  int focusIndex() const;
  void paintBars(QPainter& p, const QRect& exposed) const;
  // What a bar widget did with the pointer, for the bars painted on the column area.
  // Each answers whether the event was a bar's.
  bool barPress(QMouseEvent* event);
  bool barMove(QMouseEvent* event);
  bool barRelease(QMouseEvent* event);
  void hoverAt(int bar);
  void longPress(int bar);
  void showBubble(int bar, bool withBarrier);
  void removeBubble();

  WeekTimelineParams _params;
  ProviderContainer* _container;
  QWidget* _area;
  timeline::WeekView _view;
  bool _verticalSet = false;
  bool _movedVertically = false;
  EntryColumns _resolved;
  std::shared_ptr<const EntryColumns> _resolvedFrom;
  int _resolvedShift = 0;
  int _resolveCount = 0;
  std::vector<Bar> _bars;
  int _hovered = -1;
  int _pressedBar = -1;
  bool _pressing = false;  // held without moving away: may still be a tap or a long press
  bool _longPressed = false;
  bool _movedWhilePressed = false;
  QPoint _pressPos;  // global
  std::unique_ptr<Timer> _longPressTimer;
  QPointer<InfoBubble> _bubble;
  int _bubbleBar = -1;
  bool _barrier = false;
  QDateTime _now;
  DragPan* _drag = nullptr;
  Fling _fling;
};

}  // namespace pm
