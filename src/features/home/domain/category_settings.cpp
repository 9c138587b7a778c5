#include "features/home/domain/category_settings.h"

#include "core/store/store_errors.h"

#include <algorithm>
#include <limits>

namespace pm {

FocusMode CategorySettings::focusMode() const { return FocusModeX::fromName(focusModeName); }

int CategorySettings::targetFor(TrackingCategory category) const { return targetForMode(category, focusMode()); }

int CategorySettings::targetForMode(TrackingCategory category, FocusMode mode) const {
  const auto it = modeTargets.constFind(modeTargetKey(mode, category));
  if (it != modeTargets.constEnd()) return std::max(it.value(), 0);
  return builtInTarget(category, mode);
}

QString CategorySettings::modeTargetKey(FocusMode mode, TrackingCategory category) {
  return FocusModeX::name(mode) + QLatin1Char(':') + TrackingCategoryX::name(category);
}

int CategorySettings::builtInTarget(TrackingCategory category, FocusMode mode) {
  switch (category) {
    case TrackingCategory::study:
      return mode == FocusMode::normal ? 300 : mode == FocusMode::blocus ? 480 : 0;
    case TrackingCategory::screenTime:
      return mode == FocusMode::normal ? 120 : 60;
    case TrackingCategory::sleep:
      return 480;
    case TrackingCategory::sport:
      return 60;
  }
  return 0;
}

}  // namespace pm

namespace pm::store {

namespace {
// Stored integers are 64-bit; hold them to int instead of wrapping.
int toInt(qint64 v) {
  return static_cast<int>(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

template <typename V>
Value intMap(const QMap<QString, V>& map) {
  ValueMap entries;
  entries.reserve(static_cast<std::size_t>(map.size()));
  for (auto it = map.cbegin(); it != map.cend(); ++it)
    entries.emplace_back(Value::text(it.key()), Value::integer(static_cast<qint64>(it.value())));
  return Value::map(std::move(entries));
}

// A map of texts to integers; absent or none gives an empty map.
template <typename V, typename Convert>
QMap<QString, V> readIntMap(const FieldTable& in, quint8 field, Convert convert) {
  QMap<QString, V> out;
  const Value* v = in.find(field);
  if (!v || v->isNone()) return out;
  const ValueMap* entries = v->asMap();
  if (!entries)
    throw BoxDecodeError(QStringLiteral("field %1: expected a map, found %2").arg(field).arg(v->describe()));
  for (const auto& [key, value] : *entries) {
    const auto k = key.asText();
    const auto n = value.asInt();
    if (!k || !n)
      throw BoxDecodeError(QStringLiteral("field %1: expected a map of texts to integers").arg(field));
    out.insert(*k, convert(*n));
  }
  return out;
}
}  // namespace

void TypeAdapter<CategorySettings>::write(const CategorySettings& s, FieldTable& out) {
  out.reserve(fieldCount);
  out.add(0, Value::boolean(s.studyEnabled));
  out.add(1, Value::boolean(s.sleepEnabled));
  out.add(2, Value::boolean(s.sportEnabled));
  out.add(3, Value::boolean(s.screenTimeEnabled));
  out.add(4, Value::integer(s.studyDailyTargetMinutes));
  out.add(5, Value::integer(s.sleepTargetMinutes));
  out.add(6, Value::integer(s.sleepBedtimeHour));
  out.add(7, Value::integer(s.sleepWakeHour));
  out.add(8, Value::integer(s.sportWeeklyTargetMinutes));
  out.add(9, Value::integer(s.screenTimeDailyTargetMinutes));
  out.add(10, intMap(s.sportColors));
  out.add(11, Value::boolean(s.notifyOnSessionComplete));
  out.add(12, Value::boolean(s.notifyTimerOngoing));
  out.add(13, Value::textList(s.workWindows));
  out.add(14, Value::textList(s.screenTimeWindows));
  out.add(15, Value::boolean(s.sleepFromScreen));
  out.add(16, Value::textList(s.screenTimeCountedKeys));
  out.add(17, Value::textList(s.focusCountedKeys));
  out.add(18, Value::integer(s.dayCutoffHour));
  out.add(19, Value::boolean(s.healthUseForSleep));
  out.add(20, Value::boolean(s.healthUseForWorkouts));
  out.add(21, Value::integer(s.planMiddayHour));
  out.add(22, Value::text(s.focusModeName));
  out.add(23, intMap(s.modeTargets));
}

CategorySettings TypeAdapter<CategorySettings>::read(const FieldTable& in) {
  CategorySettings s;
  s.studyEnabled = in.requiredBool(0);
  s.sleepEnabled = in.requiredBool(1);
  s.sportEnabled = in.requiredBool(2);
  s.screenTimeEnabled = in.requiredBool(3);
  s.studyDailyTargetMinutes = toInt(in.requiredInteger(4));
  s.sleepTargetMinutes = toInt(in.requiredInteger(5));
  s.sleepBedtimeHour = toInt(in.requiredInteger(6));
  s.sleepWakeHour = toInt(in.requiredInteger(7));
  s.sportWeeklyTargetMinutes = toInt(in.requiredInteger(8));
  s.screenTimeDailyTargetMinutes = toInt(in.requiredInteger(9));
  s.sportColors = readIntMap<Argb>(in, 10, [](qint64 v) { return static_cast<Argb>(v); });
  s.notifyOnSessionComplete = in.boolean(11, true);
  s.notifyTimerOngoing = in.boolean(12, true);
  s.workWindows = in.textList(13);
  s.screenTimeWindows = in.textList(14);
  s.sleepFromScreen = in.boolean(15, false);
  s.screenTimeCountedKeys = in.textList(16);
  s.focusCountedKeys = in.textList(17);
  s.dayCutoffHour = toInt(in.integer(18, 3));
  s.healthUseForSleep = in.boolean(19, false);
  s.healthUseForWorkouts = in.boolean(20, false);
  s.planMiddayHour = toInt(in.integer(21, 13));
  s.focusModeName = in.text(22, QStringLiteral("normal"));
  s.modeTargets = readIntMap<int>(in, 23, [](qint64 v) { return toInt(v); });
  return s;
}

}  // namespace pm::store
