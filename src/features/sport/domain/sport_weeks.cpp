#include "features/sport/domain/sport_weeks.h"

#include "core/extensions/seconds_format.h"

#include <QLocale>
#include <QTime>

#include <algorithm>

namespace pm {

const QStringList& sportTypes() {
  static const QStringList types{"Running", "Cycling",  "Swimming", "Gym",        "Yoga",
                                 "Walking", "Climbing", "Football", "Basketball", "Other"};
  return types;
}

Argb sportColorOf(const QMap<QString, Argb>& colors, const QString& type) {
  return colors.value(type, kDefaultSportColor);
}

namespace SportWeeks {

namespace {
QDate mondayOf(const QDate& date) { return date.addDays(1 - date.dayOfWeek()); }
}  // namespace

QList<QDate> mondays(const QDateTime& now) {
  const QDate current = mondayOf(now.toLocalTime().date());
  return {current.addDays(-21), current.addDays(-14), current.addDays(-7), current};
}

QDate selectedMonday(const QDateTime& now, std::optional<int> selected) {
  const QDate current = mondayOf(now.toLocalTime().date());
  if (!selected || *selected < 0 || *selected > 3) return current;
  return current.addDays(-7 * (3 - *selected));
}

bool inWeek(const SportSession& session, const QDate& monday) {
  if (!session.startedAt.isValid()) return false;
  const qint64 at = session.startedAt.toMSecsSinceEpoch();
  return at >= QDateTime(monday, QTime(0, 0)).toMSecsSinceEpoch() &&
         at < QDateTime(monday.addDays(7), QTime(0, 0)).toMSecsSinceEpoch();
}

QList<int> sessionsOfWeek(const std::vector<SportSession>& sessions, const QDate& monday) {
  const qint64 start = QDateTime(monday, QTime(0, 0)).toMSecsSinceEpoch();
  const qint64 end = QDateTime(monday.addDays(7), QTime(0, 0)).toMSecsSinceEpoch();
  QList<int> out;
  for (int i = 0; i < int(sessions.size()); ++i) {
    if (!sessions[i].startedAt.isValid()) continue;
    const qint64 at = sessions[i].startedAt.toMSecsSinceEpoch();
    if (at >= start && at < end) out.append(i);
  }
  return out;
}

QString dateText(const QDate& monday) {
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(monday, QStringLiteral("MMM d"));
}

QString heading(const QDate& monday, bool current) {
  return current ? QStringLiteral("This week") : QStringLiteral("Week of ") + dateText(monday);
}

QString totalText(qint64 seconds) {
  return seconds < 1 ? QStringLiteral("0min") : SecondsFormat::secondsToHourMin(seconds);
}

QString minutesText(qint64 durationSeconds) {
  return QString::number(std::max<qint64>(0, durationSeconds / 60)) + QStringLiteral("min");
}

int pickedMinutes(int current, int picked) { return picked > 0 ? picked : current; }

}  // namespace SportWeeks

QList<SportWeekColumn> sportWeekColumns(const std::vector<SportSession>& sessions, const QDateTime& now,
                                        std::optional<int> selected) {
  const QList<QDate> weeks = SportWeeks::mondays(now);
  // Each start as an instant once; the four weeks' bounds likewise.
  QList<qint64> bounds;
  for (const QDate& monday : weeks) bounds << QDateTime(monday, QTime(0, 0)).toMSecsSinceEpoch();
  bounds << QDateTime(weeks.last().addDays(7), QTime(0, 0)).toMSecsSinceEpoch();
  QList<QList<int>> byWeek(weeks.size());
  for (int s = 0; s < int(sessions.size()); ++s) {
    if (!sessions[s].startedAt.isValid()) continue;
    const qint64 at = sessions[s].startedAt.toMSecsSinceEpoch();
    if (at < bounds.first() || at >= bounds.last()) continue;
    for (int w = 0; w < weeks.size(); ++w)
      if (at < bounds[w + 1]) {
        byWeek[w].append(s);
        break;
      }
  }
  QList<SportWeekColumn> out;
  for (int i = 0; i < weeks.size(); ++i) {
    SportWeekColumn c;
    c.monday = weeks[i];
    c.current = i == weeks.size() - 1;
    c.label = SportWeeks::dateText(c.monday);
    QMap<QString, qint64> perType;
    QStringList order;  // first appearance breaks ties in size
    for (const int index : byWeek[i]) {
      const SportSession& s = sessions[std::size_t(index)];
      if (!perType.contains(s.sportType)) order << s.sportType;
      perType[s.sportType] += s.durationSeconds;
      c.total += s.durationSeconds;
    }
    c.sessions = byWeek[i];
    for (const QString& type : order) c.totals.append({type, perType.value(type)});
    std::stable_sort(c.totals.begin(), c.totals.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    c.bubbleTitle = SportWeeks::heading(c.monday, c.current);
    c.bubbleValue = SportWeeks::totalText(c.total);
    c.selected = selected ? *selected == i : c.current;
    out.append(c);
  }
  return out;
}

bool showsSportDonut(const SportWeekColumn& current) { return current.totals.size() >= 2; }

}  // namespace pm
