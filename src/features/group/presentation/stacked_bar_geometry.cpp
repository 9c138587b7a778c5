#include "features/group/presentation/stacked_bar_geometry.h"

#include "core/extensions/seconds_format.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace pm {

StackedBarModel stackedBarModel(GroupRuleKind kind, const std::vector<MemberProgress>& members,
                                int targetMinutes) {
  StackedBarModel m;
  m.perMember = qint64(targetMinutes) * 60;
  const auto n = qint64(members.size());
  const qint64 groupTarget = n * m.perMember;
  std::vector<std::pair<qint64, const MemberProgress*>> keyed;
  keyed.reserve(members.size());
  for (const MemberProgress& p : members) keyed.emplace_back(p.currentValue(kind), &p);
  if (m.perMember > 0) {
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
  }
  m.sorted.reserve(keyed.size());
  m.values.reserve(keyed.size());
  m.fractions.reserve(keyed.size());
  m.met.reserve(keyed.size());
  const bool limit = kind == GroupRuleKind::screenTimePerDay;
  for (const auto& [v, p] : keyed) {
    m.sorted.push_back(*p);
    m.values.push_back(v);
    if (groupTarget > 0) {
      m.fractions.push_back(std::clamp(double(v) / double(groupTarget), 0.0, 1.0));
      // Screen time is a limit: no time counted means no day to judge.
      m.met.push_back(limit ? (v >= 1 && v <= m.perMember) : v >= m.perMember);
    } else {
      m.fractions.push_back(0);
      m.met.push_back(false);
    }
  }
  return m;
}

double segmentOpacity(int index, int count, bool met) {
  if (met) return 1;
  const double o = count >= 2 ? 1 - 0.5 * double(index) / double(count - 1) : 1;
  return std::clamp(o, 0.5, 1.0);
}

std::vector<double> segmentWidths(const std::vector<double>& fractions, double barWidth, double t) {
  std::vector<double> widths;
  widths.reserve(fractions.size());
  for (double f : fractions) {
    const double w = f * barWidth * t;
    widths.push_back(w < 1 ? 0 : w);
  }
  return widths;
}

std::vector<double> separatorCentres(const std::vector<double>& widths) {
  std::vector<double> centres;
  double edge = 0;
  int previous = -1;  // the last drawn segment
  for (int i = 0; i < int(widths.size()); ++i) {
    if (widths[i] < 1) continue;
    if (previous >= 0) centres.push_back(edge);
    edge += widths[i];
    previous = i;
  }
  return centres;
}

BarHover barHoverAt(const std::vector<double>& fractions, double barWidth, double x) {
  double right = 0;
  for (int i = 0; i < int(fractions.size()); ++i) {
    right += fractions[i] * barWidth;
    if (right >= x) return fractions[i] > 0 ? BarHover::member(i) : BarHover{};
  }
  return BarHover::remainder();
}

double memberAnchor(const std::vector<double>& fractions, int index, double barWidth) {
  if (index < 0 || index >= int(fractions.size())) return 0;
  const double before = std::accumulate(fractions.begin(), fractions.begin() + index, 0.0);
  return std::clamp(before + fractions[index] / 2, 0.0, 1.0) * barWidth;
}

double remainderAnchor(const std::vector<double>& fractions, double barWidth) {
  const double filled = std::clamp(std::accumulate(fractions.begin(), fractions.end(), 0.0), 0.0, 1.0);
  return std::clamp((filled + 1) / 2, 0.0, 1.0) * barWidth;
}

double bubbleLeft(double anchor, double bubbleWidth, double windowWidth) {
  return std::clamp(anchor - bubbleWidth / 2, 0.0, std::max(0.0, windowWidth - bubbleWidth));
}

int memberPercent(qint64 value, qint64 perMember) {
  if (perMember <= 0) return 0;
  const double percent = std::round(double(value) / double(perMember) * 100);  // halves away from zero
  return int(std::clamp(percent, 0.0, 999.0));
}

RemainderList remainderList(GroupRuleKind kind, const StackedBarModel& model) {
  RemainderList r;
  const int n = int(model.sorted.size());
  const qint64 p = model.perMember;
  QString tail;
  if (kind == GroupRuleKind::screenTimePerDay) {
    // Without a limit nobody is over it.
    if (p > 0) {
      for (int i = 0; i < n; ++i) {
        if (model.values[i] <= p) continue;
        r.indexes.push_back(i);
        r.seconds += model.values[i] - p;
      }
    }
    r.headline = SecondsFormat::secondsToHourMin(r.seconds) + QStringLiteral(" over · ") +
                 QString::number(r.indexes.size()) + QStringLiteral(" over the limit");
    tail = QStringLiteral(" more over the limit");
  } else {
    for (int i = n - 1; i >= 0; --i) {
      if (model.met[i]) continue;
      r.indexes.push_back(i);
      r.seconds += std::clamp(p - model.values[i], qint64(0), std::max(p, qint64(0)));
    }
    r.headline = SecondsFormat::secondsToHourMin(r.seconds) + QStringLiteral(" to go · ") +
                 QString::number(r.indexes.size()) + QStringLiteral(" behind");
    tail = QStringLiteral(" more behind");
  }
  r.more = std::max(0, int(r.indexes.size()) - RemainderList::kMaxRows);
  if (r.more > 0) r.moreLine = QLatin1Char('+') + QString::number(r.more) + tail;
  return r;
}

}  // namespace pm
