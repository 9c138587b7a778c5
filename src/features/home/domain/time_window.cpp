#include "features/home/domain/time_window.h"

#include <algorithm>
#include <limits>

namespace pm {

namespace {
// A decimal integer as stored codes write it (surrounding blanks and a leading '+' tolerated). Any
// size an int holds is kept: another device may have stored minutes past the day.
std::optional<int> parseMinutes(const QString& raw) {
  QStringView text = QStringView(raw).trimmed();
  if (text.startsWith(QLatin1Char('+'))) text = text.mid(1);
  if (text.isEmpty()) return std::nullopt;
  qint64 value = 0;
  for (QChar ch : text) {
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return std::nullopt;
    value = value * 10 + (ch.unicode() - '0');
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
  }
  return int(value);
}
}  // namespace

QString TimeWindow::encode() const { return QString::number(start) + QLatin1Char('-') + QString::number(end); }

QStringList TimeWindow::encodeList(const QList<TimeWindow>& windows) {
  QStringList codes;
  codes.reserve(windows.size());
  for (const TimeWindow& w : windows) codes.append(w.encode());
  return codes;
}

std::optional<TimeWindow> TimeWindow::decode(const QString& code) {
  const QStringList parts = code.split(QLatin1Char('-'));
  if (parts.size() != 2) return std::nullopt;
  const auto start = parseMinutes(parts[0]);
  const auto end = parseMinutes(parts[1]);
  if (!start || !end) return std::nullopt;
  return TimeWindow{*start, *end};
}

QList<TimeWindow> TimeWindow::decodeList(const QStringList& codes) {
  QList<TimeWindow> windows;
  for (const QString& code : codes) {
    const auto w = decode(code);
    if (w && w->end > w->start) windows.append(*w);
  }
  std::stable_sort(windows.begin(), windows.end(),
                   [](const TimeWindow& a, const TimeWindow& b) { return a.start < b.start; });
  return windows;
}

}  // namespace pm
