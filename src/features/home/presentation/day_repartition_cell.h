#pragma once

#include "features/home/domain/day_repartition.h"
#include "features/planning/domain/topic.h"

#include <QColor>
#include <QDate>
#include <QFont>
#include <QHash>
#include <QLineF>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace pm {

// Diagonal hatching in one colour: lines 1.2 wide from (x, 0) to (x − h, h), x = 0, 9, 18 … up to
// width + height.
class HatchPainter {
 public:
  explicit HatchPainter(QColor color) : _color(color) {}
  static QList<QLineF> lines(QSizeF size);
  void paint(QPainter& painter, const QRectF& box) const;
  QColor color() const { return _color; }
  bool operator==(const HatchPainter&) const = default;

 private:
  QColor _color;
};

// One slice as the cell draws it.
struct DaySlice {
  std::optional<QColor> color;   // the topic's colour; none for free time and unknown topics
  std::optional<QString> label;  // the topic's name
  bool isExam = false;
  bool isFree = false;
  bool beforeToday = false;
  QColor examColor;

  // The topic colour at 0.22 before today, 0.18 otherwise.
  std::optional<QColor> fill() const;
  // The topic colour at 0.7 before today, 0.95 otherwise.
  QColor labelColor() const;
  // A name shows only in a slice at least 14 high and 28 wide.
  static bool labelFits(QSizeF size);
  // Paints the slice in `box`, its name (when it fits) centred in `labelRoom`.
  void paint(QPainter& painter, const QRectF& box, const QRectF& labelRoom) const;
};

// One calendar day as a rounded square of slices from top to bottom, exams hatched, the day number on
// top; today is outlined.
class DayRepartitionCell : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QDate day;
    QList<RepartitionSlice> slices;
    QHash<QString, Topic> topicsById;
    bool highlighted = false;  // today
    bool beforeToday = false;
    QColor examColor;
    QColor borderColor;
  };
  explicit DayRepartitionCell(Options options, QWidget* parent = nullptr);
  const Options& options() const { return _options; }

  // The cell's slices in drawing order.
  static QList<DaySlice> daySlices(const Options& options);
  // Each slice's band from top to bottom, by shares of round(minutes × 10), at least 1.
  static QList<QRectF> sliceBands(const QList<RepartitionSlice>& slices, const QRectF& box);
  // The day number is dimmed on a day before today without a topic or an exam.
  static bool dayNumberDimmed(const Options& options);
  // Where a slice's name goes: the slice, or when the day number's band crosses it the larger part
  // beside that band; empty when that part is lower than a line of the name (11).
  static QRectF labelRoom(const QRectF& slice, const QRectF& numberBand);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct PaintKey {
    QSize size;
    qreal dpr = 0;
    QRgb ground = 0;
    QRgb text = 0;
    QFont font;
    bool operator==(const PaintKey&) const = default;
  };
  void paintCell(QPainter& p) const;

  Options _options;
  PaintKey _paintKey;
  QPixmap _picture;
};

}  // namespace pm
