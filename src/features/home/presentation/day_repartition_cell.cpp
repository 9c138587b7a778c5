#include "features/home/presentation/day_repartition_cell.h"

#include "core/theme/app_theme.h"
#include "features/planning/domain/schedule_placer.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pm {

namespace {

struct Entry {
  double start;
  double end;
  RepartitionSlice slice;
};

QList<RepartitionSlice> packed(const QList<RepartitionSlice>& slices) {
  QList<RepartitionSlice> out;
  for (const RepartitionSlice& s : slices) {
    if (!(s.minutes > 0)) continue;
    if (!out.isEmpty() && !s.isExam && !out.back().isExam && out.back().topicId == s.topicId) {
      out.back().minutes += s.minutes;  // same topic, or free after free
      continue;
    }
    out << s;
  }
  return out;
}

}  // namespace

QList<RepartitionSlice> dayRepartition(const QDateTime& day, const QList<PlannedHours>& plans,
                                       const QList<ExamBlock>& exams, const QList<TimeWindow>& windows,
                                       int middayMinute) {
  QList<Entry> entries;
  for (const PlacedBlock& b : SchedulePlacer::placePeriods(day, plans, windows, exams, middayMinute)) {
    // Whole minutes from the day's midnight.
    const double start = std::trunc(double(day.secsTo(b.start)) / 60.0);
    const double end = std::trunc(double(day.secsTo(b.end)) / 60.0);
    if (!(start < end)) continue;
    entries << Entry{start, end, RepartitionSlice{b.topicId, end - start, false}};
  }
  for (const ExamBlock& e : exams) {
    if (e.startMin >= e.endMin) continue;
    entries << Entry{double(e.startMin), double(e.endMin),
                     RepartitionSlice{e.topicId, double(e.endMin - e.startMin), true}};
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.start < b.start; });

  QList<RepartitionSlice> slices;
  if (windows.isEmpty()) {
    for (const Entry& e : entries) slices << e.slice;
    return packed(slices);
  }
  for (const TimeWindow& w : windows) {
    double cursor = w.start;
    for (const Entry& e : entries) {
      if (!(e.end > w.start && e.start < w.end)) continue;
      const double start = std::max(e.start, double(w.start));
      const double end = std::min(e.end, double(w.end));
      if (start > cursor) slices << RepartitionSlice{QString(), start - cursor, false};
      slices << RepartitionSlice{e.slice.topicId, end - start, e.slice.isExam};
      cursor = end;
    }
    if (cursor < w.end) slices << RepartitionSlice{QString(), w.end - cursor, false};
  }
  return packed(slices);
}

DayRepartitionCell::DayRepartitionCell(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)) {
  setObjectName(QStringLiteral("DayRepartitionCell"));
  setMinimumSize(24, 24);
}

void DayRepartitionCell::paintEvent(QPaintEvent*) {
  const ThemeColors& c = themeColors();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  QPainterPath clip;
  clip.addRoundedRect(box, 8, 8);
  p.fillPath(clip, c.surfaceContainerHigh);

  QFont numberFont =
      AppTheme::current().font(TextStyle::bodyMedium, _options.highlighted ? QFont::Bold : QFont::Normal);
  numberFont.setPixelSize(13);
  const qreal numberHeight = QFontMetricsF(numberFont).height();
  const QRectF numberBox(box.left(), box.center().y() - numberHeight / 2, box.width(), numberHeight);

  bool hasContent = false;
  double total = 0;
  for (const RepartitionSlice& s : _options.slices) total += std::max(1.0, std::round(s.minutes * 10));
  if (total > 0) {
    p.save();
    p.setClipPath(clip);
    double y = box.top();
    for (const RepartitionSlice& s : _options.slices) {
      const double h = box.height() * std::max(1.0, std::round(s.minutes * 10)) / total;
      const QRectF r(box.left(), y, box.width(), h);
      y += h;
      const auto topic = _options.topicsById.constFind(s.topicId);
      const bool known = !s.topicId.isEmpty() && topic != _options.topicsById.constEnd();
      if (s.isExam || known) hasContent = true;
      if (known) {
        QColor fill = QColor::fromRgba(quint32(topic->colorValue));
        fill.setAlphaF(_options.beforeToday ? 0.22f : 0.18f);
        p.fillRect(r, fill);
        if (r.height() >= 14 && r.width() >= 28 && !s.isExam) {
          // The name keeps clear of the day number: it takes the larger part of the slice beside it.
          QRectF room = r;
          if (r.intersects(numberBox)) {
            const QRectF above(r.left(), r.top(), r.width(), std::max(0.0, numberBox.top() - r.top()));
            const QRectF below(r.left(), numberBox.bottom(), r.width(),
                               std::max(0.0, r.bottom() - numberBox.bottom()));
            room = above.height() >= below.height() ? above : below;
          }
          if (room.height() >= 11) {
            QColor text = QColor::fromRgba(quint32(topic->colorValue));
            text.setAlphaF(_options.beforeToday ? 0.7f : 0.95f);
            QFont f = AppTheme::current().font(TextStyle::labelSmall, QFont::DemiBold);
            f.setPixelSize(9);
            p.setFont(f);
            p.setPen(text);
            p.drawText(room.adjusted(2, 0, -2, 0), Qt::AlignCenter,
                       QFontMetrics(f).elidedText(topic->name, Qt::ElideRight, int(r.width()) - 4));
          }
        }
      }
      if (s.isExam) {
        QColor hatch = _options.examColor;
        hatch.setAlphaF(0.9f);
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
        p.setPen(QPen(hatch, 1.2));
        for (double x = 0; x <= r.width() + r.height(); x += 9)
          p.drawLine(QPointF(r.left() + x, r.top()),
                     QPointF(r.left() + x - r.height(), r.top() + r.height()));
        p.restore();
      }
    }
    p.restore();
  }

  if (_options.highlighted) {
    p.setPen(QPen(_options.borderColor, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
  }
  p.setFont(numberFont);
  QColor number = c.onSurface;
  if (_options.beforeToday && !hasContent) number.setAlphaF(0.35f);
  p.setPen(number);
  p.drawText(box, Qt::AlignCenter, QString::number(_options.day.day()));
}

}  // namespace pm
