#pragma once

#include "core/constants/colors.h"
#include "features/sport/domain/sport_session.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace pm {

// The sport types offered by the colour section and the log sheet, in their order.
const QStringList& sportTypes();
inline constexpr Argb kDefaultSportColor = 0xFFFF9800;
// A type's colour from the settings' sport colours, else orange.
Argb sportColorOf(const QMap<QString, Argb>& colors, const QString& type);

// Weeks run from a Monday at local midnight to the next one; they step by calendar Mondays, so a week
// holding a clock change is still one week.
namespace SportWeeks {
// The Mondays of the last four weeks at `now`, oldest first; the last is the current week.
QList<QDate> mondays(const QDateTime& now);
// The Monday of the current week, or of history entry `selected` (0 to 3, oldest first).
QDate selectedMonday(const QDateTime& now, std::optional<int> selected);
// Whether a session started within the week of that Monday.
bool inWeek(const SportSession& session, const QDate& monday);
// The positions in `sessions` of those that started within the week of that Monday, in list order.
// Each start is turned into an instant once (a list holds thousands of sessions).
QList<int> sessionsOfWeek(const std::vector<SportSession>& sessions, const QDate& monday);
// "MMM d" in English (United States): "Oct 26".
QString dateText(const QDate& monday);
// "This week" for the current week, else "Week of " and the date.
QString heading(const QDate& monday, bool current);
// The bubble value of a week's total: "0min" below one second.
QString totalText(qint64 seconds);
// "45min": a session's whole minutes.
QString minutesText(qint64 durationSeconds);
// The duration the log sheet keeps after a pick: a picked 0 (or less) is ignored.
int pickedMinutes(int current, int picked);
}  // namespace SportWeeks

// One week of the sport chart.
struct SportWeekColumn {
  QDate monday;
  QString label;
  QList<std::pair<QString, qint64>> totals;  // per sport type, largest first
  qint64 total = 0;
  QList<int> sessions;  // indexes of the week's sessions, in list order
  QString bubbleTitle;
  QString bubbleValue;
  bool current = false;
  bool selected = false;
};

// The four columns of the sport chart at `now`; the selected one is the selected week, else the current.
QList<SportWeekColumn> sportWeekColumns(const std::vector<SportSession>& sessions, const QDateTime& now,
                                        std::optional<int> selected);
// The current week's per-type totals are drawn as a donut only with two types or more.
bool showsSportDonut(const SportWeekColumn& current);

}  // namespace pm
