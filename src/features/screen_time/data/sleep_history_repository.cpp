#include "features/screen_time/data/sleep_history_repository.h"

#include "core/async/clock.h"
#include "core/services/backend_writes.h"
#include "core/services/location_service.h"
#include "core/services/pb_client.h"
#include "core/services/pb_ids.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/services/sync_outbox.h"
#include "core/store/open_box_safe.h"
#include "core/utils/error.h"
#include "core/utils/json_read.h"
#include "core/utils/larchwell_date_utils.h"
#include "core/utils/log.h"
#include "platform/usage_tracker_channel.h"

#include <cmath>

#include <algorithm>

namespace pm {

namespace {

const QString kCollection = QStringLiteral("sleep_records");

Json uploadBody(const SleepRecord& record, const QString& user) {
  Json body = store::recordJson<Json>(record);
  body["user"] = user.toStdString();
  return body;
}

QString todayKey() { return LarchwellDateUtils::dateKey(appClock().now().toLocalTime()); }

}  // namespace

ActivityReader channelActivityReader() {
  return [](QString dateKey) -> Task<QList<BusySpan>> {
    const QList<ActivitySpan> spans = co_await UsageTrackerChannel::getActivity(dateKey);
    QList<BusySpan> out;
    out.reserve(spans.size());
    // Whole milliseconds, as the instants are kept.
    for (const ActivitySpan& s : spans) {
      if (!(std::abs(s.start) < 1e11 && std::abs(s.end) < 1e11)) continue;  // not an instant
      out.append(BusySpan{qint64(std::llround(s.start * 1000.0)) * 1000, qint64(std::llround(s.end * 1000.0)) * 1000});
    }
    co_return out;
  };
}

// --- SleepFromScreenTracker ---

SleepFromScreenTracker::SleepFromScreenTracker(ActivityReader activity, SleepFromScreenConfig config)
    : _activity(std::move(activity)), _config(config) {}

Task<QList<BusySpan>> SleepFromScreenTracker::_collectActivity(QDate day) const {
  QList<BusySpan> spans;
  if (!_activity) co_return spans;
  for (const QDate& d : {day.addDays(-1), day}) {
    const QList<BusySpan> part = co_await _activity(LarchwellDateUtils::dateKey(d));
    spans.append(part);
  }
  co_return spans;
}

Task<std::optional<SleepWindow>> SleepFromScreenTracker::getLastNightSleep(int bedtimeHour, int wakeHour) const {
  const QDateTime now = appClock().now().toLocalTime();
  const QDate day = now.date();
  const QList<BusySpan> spans = co_await _collectActivity(day);
  if (spans.isEmpty()) co_return std::nullopt;
  co_return inferSleepFromGaps(spans, bedtimeHour, day, wakeHour, now, _config);
}

// --- SleepHistoryRepository ---

Task<> SleepHistoryRepository::init(store::BoxStore& store) {
  store.openBoxBehind<SleepRecord>(QString::fromLatin1(boxName));  // its records are read on a worker
  co_return;
}

SleepHistoryRepository::SleepHistoryRepository(std::shared_ptr<PocketBase> pb,
                                               std::shared_ptr<store::Box<SleepRecord>> box,
                                               std::function<std::shared_ptr<LocationService>()> location,
                                               ActivityReader activity, store::BoxStore* outboxStore)
    : _pb(std::move(pb)),
      _box(std::move(box)),
      _location(std::move(location)),
      _tracker(std::move(activity)),
      _outboxStore(outboxStore) {
  if (!_box) throw Error(QStringLiteral("The sleep_records box is not open"));
}

SleepHistoryRepository::SleepHistoryRepository(store::BoxStore& store)
    : SleepHistoryRepository(nullptr, store.openedBox<SleepRecord>(QString::fromLatin1(boxName)), {},
                             channelActivityReader()) {}

std::shared_ptr<SleepHistoryRepository> SleepHistoryRepository::fromStore(
    std::shared_ptr<PocketBase> pb, std::function<std::shared_ptr<LocationService>()> location, store::BoxStore& store) {
  return std::make_shared<SleepHistoryRepository>(std::move(pb),
                                                  store.openedBox<SleepRecord>(QString::fromLatin1(boxName)),
                                                  std::move(location), channelActivityReader(), &store);
}

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<SleepHistoryRepository>);
const Provider<std::shared_ptr<SleepHistoryRepository>> sleepHistoryRepositoryProvider{
    [](Ref& ref) {
      ProviderContainer* container = &ref.container();
      return SleepHistoryRepository::fromStore(ref.watch(pbClientProvider),
                                               [container] { return container->read(locationServiceProvider); });
    },
    {.name = "sleepHistoryRepositoryProvider"}};

QString SleepHistoryRepository::signedInUserId() const {
  if (!_pb || !_pb->authStore().hasRecord()) return {};
  return _pb->authStore().userId();
}

std::vector<SleepRecord> SleepHistoryRepository::getAll() const {
  std::vector<SleepRecord> all = _box->values();
  std::stable_sort(all.begin(), all.end(),
                   [](const SleepRecord& a, const SleepRecord& b) { return a.date.compare(b.date) > 0; });
  return all;
}

QList<SleepRecord> SleepHistoryRepository::getAllInStoreOrder() const {
  QList<SleepRecord> out;
  _box->forEach([&](const store::BoxKey&, const SleepRecord& r) { out.append(r); });
  return out;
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

std::optional<SleepRecord> SleepHistoryRepository::firstOfDate(const QString& key) const {
  std::optional<SleepRecord> found;
  _box->forEach([&](const store::BoxKey&, const SleepRecord& r) {
    if (!found && r.date == key) found = r;
  });
  return found;
}

std::optional<SleepRecord> SleepHistoryRepository::getToday() const { return firstOfDate(todayKey()); }

std::optional<SleepRecord> SleepHistoryRepository::getLastNight() const {
  if (auto today = getToday()) return today;
  const QDate yesterday = appClock().now().toLocalTime().date().addDays(-1);
  return firstOfDate(LarchwellDateUtils::dateKey(yesterday));
}

QList<std::optional<SleepRecord>> SleepHistoryRepository::getLast7Days() const {
  const QDate today = appClock().now().toLocalTime().date();
  QList<QString> keys;
  for (int i = 0; i < 7; ++i) keys.append(LarchwellDateUtils::dateKey(today.addDays(i - 6)));
  QList<std::optional<SleepRecord>> out(7);
  _box->forEach([&](const store::BoxKey&, const SleepRecord& r) {
    const qsizetype i = keys.indexOf(r.date);
    if (i >= 0) out[i] = r;  // the last one of a date in store order
  });
  return out;
}

Task<SleepRecord> SleepHistoryRepository::saveRecord(QDateTime bedtime, QDateTime wakeTime, SaveSleepOptions options) {
  auto self = shared_from_this();
  auto save = [self, bedtime, wakeTime, options]() -> Task<SleepRecord> {
    return self->_save(bedtime, wakeTime, options);
  };
  co_return co_await _saves->run(save);
}

Task<SleepRecord> SleepHistoryRepository::_save(QDateTime bedtime, QDateTime wakeTime, SaveSleepOptions options) {
  auto self = shared_from_this();
  const QString key = LarchwellDateUtils::dateKey((options.forDate ? *options.forDate : wakeTime).toLocalTime());

  // The position is taken before the date's old night goes, so a failed capture loses nothing.
  std::optional<CapturedPosition> position;
  if (options.source == QLatin1String("manual")) {
    std::shared_ptr<LocationService> location = _location ? _location() : nullptr;
    if (location) position = co_await location->captureCoords();
  }

  if (auto old = firstOfDate(key)) {
    _box->remove(old->id);
    deleteOnServer(old->id);
  }

  SleepRecord record;
  record.id = pbId();
  record.date = key;
  record.bedtime = bedtime.toLocalTime();
  record.wakeTime = wakeTime.toLocalTime();
  record.source = options.source;
  record.syncedToServer = false;
  if (position) {
    record.lat = position->lat;
    record.lon = position->lon;
    record.locationId = position->locationId;
  }
  _box->put(record.id, record);
  startUpload(record.id);
  co_return record;
}

// Pending in the outbox until the server takes it, as the other deletes: a replaced night that the server
// still holds would come back with the next pull.
void SleepHistoryRepository::deleteOnServer(const QString& id) {
  if (!_pb) return;
  if (_outboxStore) pushDelete(_pb, kCollection, id, *_outboxStore);
  else startDetached(pbDeleteRecord(_pb, kCollection, id));
}

void SleepHistoryRepository::startUpload(const QString& id) {
  if (!_pb) return;
  auto self = shared_from_this();
  // In the night's lane: its delete, when a newer night replaces it, goes after the upload.
  std::function<Task<>()> upload = [self, id]() { return _syncToServer(self, id); };
  std::shared_ptr<Semaphore> lane = syncRecordLane(kCollection, id);
  startDetached(pbSyncGate().run([upload, lane]() -> Task<> { return lane->run(upload); }));
}

void SleepHistoryRepository::_saveIfInBox(const QString& id) {
  auto current = _box->get(id);
  if (!current) return;
  current->syncedToServer = true;
  _box->put(id, *current);
}

Task<> SleepHistoryRepository::_syncToServer(std::shared_ptr<SleepHistoryRepository> self, QString id) {
  const QString user = self->signedInUserId();
  if (user.isEmpty()) co_return;
  const auto record = self->_box->get(id);
  if (!record || record->syncedToServer) co_return;
  const Json body = uploadBody(*record, user);
  std::exception_ptr failure;
  try {
    co_await self->_pb->collection(kCollection).create(body);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && responseStatus(failure) == 400) {
    // Most often the id exists already; it counts as sent only when the server shows it as this user's.
    if (!co_await pbIsOwnRecord(self->_pb, kCollection, id, user)) {
      logLine(QStringLiteral("[sleep] sync error: ") + describeException(failure));
      co_return;
    }
    failure = nullptr;
  }
  if (failure) {
    logLine(QStringLiteral("[sleep] sync error: ") + describeException(failure));
    co_return;
  }
  if (self->_box->containsKey(id)) {
    self->_saveIfInBox(id);
  } else {
    // Replaced while it was on its way: the delete may have reached the server first.
    self->deleteOnServer(id);
  }
}

void SleepHistoryRepository::syncPending() {
  if (!_pb || signedInUserId().isEmpty()) return;
  std::vector<QString> pending;
  _box->forEach([&](const store::BoxKey&, const SleepRecord& r) {
    if (!r.syncedToServer) pending.push_back(r.id);
  });
  for (const QString& id : pending) startUpload(id);
}

Task<> SleepHistoryRepository::clearAll() {
  _box->clear();
  co_return;
}

Task<std::optional<SleepRecord>> SleepHistoryRepository::autoDetectLastNight(int bedtimeHour, bool healthForSleep,
                                                                             bool sleepFromScreen, int wakeHour) {
  Q_UNUSED(healthForSleep);  // no health store here
  auto self = shared_from_this();
  const std::optional<SleepRecord> today = getToday();
  if (today && !today->source.startsWith(QLatin1String("auto"))) co_return today;

  const QDateTime now = appClock().now().toLocalTime();
  std::optional<SleepWindow> window;
  QString kind;
  if (sleepFromScreen) {
    window = co_await _tracker.getLastNightSleep(bedtimeHour, wakeHour);
    kind = QStringLiteral("screen");
  } else {
    window = scheduledSleepWindow(now.date(), bedtimeHour, wakeHour);
    kind = QStringLiteral("schedule");
  }
  // No night that has not ended yet.
  if (!window || window->wake > now) co_return getToday();

  const QString source = QStringLiteral("auto:") + kind;
  const SleepWindow found = *window;
  // Checked again inside the save turn: a manual night saved meanwhile wins.
  auto saveIfStill = [self, found, source, now]() -> Task<std::optional<SleepRecord>> {
    const std::optional<SleepRecord> current = self->getToday();
    if (current && !current->source.startsWith(QLatin1String("auto"))) co_return current;
    if (current && current->source == source && current->bedtime == found.bedtime && current->wakeTime == found.wake)
      co_return current;
    SaveSleepOptions options;
    options.forDate = now;  // filed under today, so only today's automatic night is replaced
    options.source = source;
    const SleepRecord saved = co_await self->_save(found.bedtime, found.wake, options);
    co_return saved;
  };
  co_return co_await _saves->run(saveIfStill);
}

}  // namespace pm
