#include "features/screen_time/data/mac_usage_repository.h"

#include "core/utils/error.h"
#include "core/utils/log.h"
#include "platform/usage_tracker_channel.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <vector>

namespace pm {

namespace {

const QString kLoginWindow = QStringLiteral("com.apple.loginwindow");

QHash<QString, QString>& nameCache() {
  static QHash<QString, QString> cache;
  return cache;
}

// None when the lookup failed: the caller shows the key and asks again later.
Task<std::optional<QString>> lookUpName(QString bundleId) {
  std::optional<QString> answer;
  try {
    const std::optional<QString> name = co_await UsageTrackerChannel::getAppName(bundleId);
    answer = name.value_or(bundleId);
  } catch (...) {
    logLine(QStringLiteral("[usage] getAppName error: ") + describeException(std::current_exception()));
  }
  co_return answer;
}

}  // namespace

void clearAppNameCacheForTests() { nameCache().clear(); }

Task<QString> resolveAppName(QString bundleId) {
  if (auto it = nameCache().constFind(bundleId); it != nameCache().constEnd()) co_return *it;
  const std::optional<QString> name = co_await lookUpName(bundleId);
  if (!name) co_return bundleId;
  nameCache().insert(bundleId, *name);
  co_return *name;
}

Task<QList<AppUsageEntry>> macUsageToday() {
  const QMap<QString, double> usage = co_await UsageTrackerChannel::getUsage();
  std::vector<std::pair<QString, double>> sorted;
  for (auto it = usage.begin(); it != usage.end(); ++it)
    if (it.key() != kLoginWindow) sorted.emplace_back(it.key(), it.value());
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

  // The missing names are asked all at once (the tasks start eagerly), then awaited in order.
  std::vector<QString> missing;
  std::vector<Task<std::optional<QString>>> lookups;
  for (const auto& [key, seconds] : sorted) {
    if (nameCache().contains(key)) continue;
    missing.push_back(key);
    lookups.push_back(lookUpName(key));
  }
  for (std::size_t i = 0; i < lookups.size(); ++i) {
    const std::optional<QString> name = co_await std::move(lookups[i]);
    if (name) nameCache().insert(missing[i], *name);
  }

  QList<AppUsageEntry> out;
  out.reserve(static_cast<qsizetype>(sorted.size()));
  for (const auto& [key, seconds] : sorted) out.append(AppUsageEntry{key, nameCache().value(key, key), seconds});
  co_return out;
}

const FutureProvider<QList<AppUsageEntry>> macUsageTodayProvider{
    [](Ref&) -> Task<QList<AppUsageEntry>> { return macUsageToday(); },
    {.name = "macUsageTodayProvider", .autoDispose = true}};

const FutureProvider<bool> macTrackerRunningProvider{
    [](Ref&) -> Task<bool> { return UsageTrackerChannel::isRunning(); },
    {.name = "macTrackerRunningProvider", .autoDispose = true}};

}  // namespace pm
