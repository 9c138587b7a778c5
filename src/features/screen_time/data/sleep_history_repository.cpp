#include "features/screen_time/data/sleep_history_repository.h"

#include "core/async/clock.h"
#include "core/store/open_box_safe.h"
#include "core/utils/larchwell_date_utils.h"

#include <algorithm>

namespace pm {

SleepHistoryRepository::SleepHistoryRepository(store::BoxStore& store) : _store(&store) {}

Task<> SleepHistoryRepository::init(store::BoxStore& store) {
  co_await store::openBoxSafe<SleepRecord>(QString::fromLatin1(boxName), store);
}

QList<SleepRecord> SleepHistoryRepository::getAllInStoreOrder() const {
  QList<SleepRecord> out;
  _store->openedBox<SleepRecord>(QString::fromLatin1(boxName))->forEach([&](const store::BoxKey&, const SleepRecord& r) {
    out.append(r);
  });
  return out;
}

QList<SleepRecord> SleepHistoryRepository::getAll() const {
  QList<SleepRecord> out = getAllInStoreOrder();
  std::stable_sort(out.begin(), out.end(), [](const SleepRecord& a, const SleepRecord& b) { return a.date > b.date; });
  return out;
}

std::optional<SleepRecord> SleepHistoryRepository::getToday() const {
  const QString today = LarchwellDateUtils::dateKey(appClock().now());
  QList<SleepRecord> nights;
  for (const SleepRecord& r : getAllInStoreOrder())
    if (r.date == today) nights.append(r);
  return pickNight(nights);
}

std::optional<SleepRecord> SleepHistoryRepository::pickNight(const QList<SleepRecord>& nights) {
  std::optional<SleepRecord> picked;
  for (const SleepRecord& r : nights) {
    const bool isAuto = r.source.startsWith(QLatin1String("auto"));
    const bool pickedManual = picked && !picked->source.startsWith(QLatin1String("auto"));
    if (!pickedManual || !isAuto) picked = r;
  }
  return picked;
}

const Provider<std::shared_ptr<SleepHistoryRepository>> sleepHistoryRepositoryProvider{
    [](Ref&) { return std::make_shared<SleepHistoryRepository>(); }, {.name = "sleepHistoryRepositoryProvider"}};

}  // namespace pm
