#include "sync/record_builders.h"

#include "core/async/clock.h"
#include "core/utils/json_read.h"

#include <QRegularExpression>

#include <cmath>

#include <tuple>
#include <type_traits>

namespace pm::sync {

namespace {

namespace jr = json_read;

const Json* value(const Json& record, const char* key) { return jr::field(record, key); }

QString text(const Json& record, const char* key) { return jr::looseText(value(record, key)); }

// The field table's lenient read, but only of the keys the record holds: a missing one keeps the local
// record's default instead of becoming "", 0 or false.
template <typename T>
T readPresent(const Json& record, T base = T{}) {
  std::apply(
      [&](const auto&... c) {
        const auto one = [&](const auto& col) {
          using Codec = typename std::remove_cvref_t<decltype(col)>::Codec;
          if constexpr (requires { Codec::fromJson(static_cast<const Json*>(nullptr), base.*(col.member)); })
            if (col.key)
              if (const Json* v = value(record, col.key)) Codec::fromJson(v, base.*(col.member));
        };
        (one(c), ...);
      },
      store::TypeAdapter<T>::columns);
  return base;
}

QDateTime now() { return appClock().now().toLocalTime(); }

// One coordinate of the pair (lat, lon): none when either is missing, and none for (0, 0), so a place
// on the equator or the prime meridian keeps its 0. Anything but a number is refused.
std::optional<double> coordinate(const Json& record, const char* asked, const char* other) {
  const Json* a = value(record, asked);
  const Json* b = value(record, other);
  for (const auto& [key, v] : {std::pair{asked, a}, std::pair{other, b}})
    if (v && !v->is_number())
      throw RecordBuildError(
          QStringLiteral("\"%1\" is not a number: %2").arg(QLatin1String(key), QString::fromStdString(v->dump())));
  if (!a || !b) return std::nullopt;
  const double mine = a->get<double>();
  if (mine != 0 || std::isnan(mine)) return mine;
  const double theirs = b->get<double>();
  if (theirs == 0) return std::nullopt;
  return 0.0;
}

// An instant the record holds, or now.
QDateTime instantOrNow(const Json& record, const char* key) {
  if (auto at = serverDateTime(text(record, key))) return *at;
  return now();
}

// A map entry per integer value; other values are dropped.
template <typename V>
QMap<QString, V> integerMap(const Json& object) {
  QMap<QString, V> out;
  for (auto it = object.begin(); it != object.end(); ++it)
    if (auto i = jr::integer(*it))
      out.insert(QString::fromStdString(it.key()), static_cast<V>(std::is_same_v<V, int> ? store::table_detail::toInt(*i) : *i));
  return out;
}

int exactIntegerOr(const Json& record, const char* key, int fallback) {
  const Json* v = value(record, key);
  const auto i = v ? jr::integer(*v) : std::nullopt;
  return i ? store::table_detail::toInt(*i) : fallback;
}

bool exactTruthOr(const Json& record, const char* key, bool fallback) {
  const Json* v = value(record, key);
  return (v ? jr::boolean(*v) : std::nullopt).value_or(fallback);
}

QStringList textListOr(const Json& record, const char* key, const QStringList& fallback) {
  return jr::looseTextList(value(record, key)).value_or(fallback);
}

}  // namespace

std::optional<QDateTime> serverDateTime(const QString& input) {
  // date, "T" or space, time, optional fraction, optional zone; one per thread, as builders run on workers
  static thread_local const QRegularExpression form(
      QStringLiteral(R"(^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}:\d{2})(?:\.(\d{1,9}))?(Z|[+-]\d{2}:?\d{2})?$)"));
  const auto m = form.match(input.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  // Milliseconds are what a QDateTime holds: further digits are cut, so an instant never moves forward.
  const QString fraction = (m.captured(3) + QStringLiteral("000")).left(3);
  const QString zone = m.captured(4).isEmpty() ? QStringLiteral("Z") : m.captured(4);
  const QString normal =
      m.captured(1) + QLatin1Char('T') + m.captured(2) + QLatin1Char('.') + fraction + zone;
  const QDateTime at = QDateTime::fromString(normal, Qt::ISODateWithMs);
  if (!at.isValid()) return std::nullopt;
  return at.toLocalTime();
}

CategorySettings settingsFromRecord(const Json& record, const std::optional<CategorySettings>& existing) {
  const CategorySettings kept = existing.value_or(CategorySettings{});
  CategorySettings out = readPresent<CategorySettings>(record);

  const Json* colors = value(record, "sport_colors");
  out.sportColors = colors && colors->is_object() ? integerMap<Argb>(*colors) : QMap<QString, Argb>{};
  const Json* targets = value(record, "mode_targets");
  out.modeTargets = !targets                ? kept.modeTargets
                    : targets->is_object() ? integerMap<int>(*targets)
                                           : QMap<QString, int>{};

  out.workWindows = textListOr(record, "work_windows", kept.workWindows);
  out.screenTimeWindows = textListOr(record, "screen_time_windows", kept.screenTimeWindows);
  out.screenTimeCountedKeys = textListOr(record, "screen_time_counted_keys", kept.screenTimeCountedKeys);
  out.focusCountedKeys = textListOr(record, "focus_counted_keys", kept.focusCountedKeys);

  // A real number (3.0) is not an hour here: the value in force stays.
  out.dayCutoffHour = exactIntegerOr(record, "day_cutoff_hour", kept.dayCutoffHour);
  out.planMiddayHour = exactIntegerOr(record, "plan_midday_hour", kept.planMiddayHour);
  out.healthUseForSleep = exactTruthOr(record, "health_use_for_sleep", kept.healthUseForSleep);
  out.healthUseForWorkouts = exactTruthOr(record, "health_use_for_workouts", kept.healthUseForWorkouts);
  out.notifyOnSessionComplete = exactTruthOr(record, "notify_on_session_complete", kept.notifyOnSessionComplete);
  out.notifyTimerOngoing = exactTruthOr(record, "notify_timer_ongoing", kept.notifyTimerOngoing);

  const Json* mode = value(record, "focus_mode");
  if (mode && !mode->is_string())
    throw RecordBuildError(
        QStringLiteral("\"focus_mode\" is not a text: %1").arg(QString::fromStdString(mode->dump())));
  const QString modeName = mode ? *jr::text(*mode) : QString();
  out.focusModeName = modeName.isEmpty() ? kept.focusModeName : modeName;
  return out;
}

Session sessionFromRecord(const Json& record) {
  Session s = readPresent<Session>(record);
  // Read first: they may refuse the record.
  s.lat = coordinate(record, "lat", "lon");
  s.lon = coordinate(record, "lon", "lat");

  if (s.mode.isEmpty()) s.mode = QStringLiteral("pomodoro");
  if (s.source.isEmpty()) s.source = QStringLiteral("hard");
  // "sport:<type>" in the mode is the legacy form of a sport session; the mode text stays as it is.
  static const QString legacySport = QStringLiteral("sport:");
  if (text(record, "category").isEmpty()) {
    const bool sport = s.mode.startsWith(legacySport);
    s.category = sport ? QStringLiteral("sport") : QStringLiteral("study");
    if (sport) s.sportType = s.mode.mid(legacySport.size());
  }

  if (auto started = serverDateTime(text(record, "started_at")))
    s.completedAt = started->addSecs(s.durationSeconds);
  else
    s.completedAt = now();
  s.syncedToServer = true;
  s.pbId.reset();
  return s;
}

SavedLocation savedLocationFromRecord(const Json& record) { return readPresent<SavedLocation>(record); }

Topic topicFromRecord(const Json& record) { return readPresent<Topic>(record); }

PlannedHours plannedHoursFromRecord(const Json& record) {
  PlannedHours p = readPresent<PlannedHours>(record);
  const Json* period = value(record, "period");
  if (period && !period->is_number())
    throw RecordBuildError(
        QStringLiteral("\"period\" is not a number: %1").arg(QString::fromStdString(period->dump())));
  p.period = jr::looseInteger(period);  // a real number cut toward zero
  return p;
}

ExamBlock examBlockFromRecord(const Json& record) { return readPresent<ExamBlock>(record); }

SleepRecord sleepRecordFromRecord(const Json& record) {
  SleepRecord r = readPresent<SleepRecord>(record);
  r.lat = coordinate(record, "lat", "lon");
  r.lon = coordinate(record, "lon", "lat");
  r.bedtime = instantOrNow(record, "bedtime");
  r.wakeTime = instantOrNow(record, "wake_time");
  r.syncedToServer = true;
  return r;
}

AppUsageRecord appUsageFromRecord(const Json& record) { return readPresent<AppUsageRecord>(record); }

AppCategory appCategoryFromRecord(const Json& record) { return readPresent<AppCategory>(record); }

AppSubcategory appSubcategoryFromRecord(const Json& record) { return readPresent<AppSubcategory>(record); }

AppCategoryRule appRuleFromRecord(const Json& record) {
  AppCategoryRule r = readPresent<AppCategoryRule>(record);
  // By exact name only: "Prefix" or an unknown name is an exact rule.
  const QString name = text(record, "match_type");
  const auto& names = store::TypeAdapter<RuleMatchType>::names;
  r.storedMatchType = RuleMatchType::exact;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (name == QLatin1String(names[i])) {
      r.storedMatchType = store::TypeAdapter<RuleMatchType>::fromIndex(quint8(i));
      break;
    }
  return r;
}

}  // namespace pm::sync
