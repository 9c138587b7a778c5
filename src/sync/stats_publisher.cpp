#include "sync/stats_publisher.h"

#include "core/services/pocketbase/client_response_error.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/utils/error.h"
#include "core/utils/json_read.h"
#include "core/utils/log.h"
#include "features/home/data/category_settings_repository.h"

namespace pm {

namespace {

FutureProvider<CategoryProgress>::Builder noLevel(TrackingCategory category) {
  return [category](Ref&) -> Task<CategoryProgress> { co_return CategoryProgress::untracked(category); };
}

int points(const CategoryProgress& progress) { return progress.level ? progress.level->xp : 0; }

QString recordText(const Json& record, const char* key) {
  return json_read::looseText(json_read::field(record, key));
}

// Built outside the coroutines: GCC 12 miscompiles braced JSON literals inside them.
StatsSyncService::Values valuesOf(int study, int sleep, int sport, int screenTime,
                                  const CategorySettings& settings) {
  StatsSyncService::Values values;
  values["study_xp"] = study;
  values["sleep_xp"] = sleep;
  values["sport_xp"] = sport;
  values["screen_time_xp"] = screenTime;
  values["day_cutoff_hour"] = settings.dayCutoffHour;
  values["study_mode"] = settings.focusModeName.toStdString();
  return values;
}

Json bodyOf(const QString& userId, const StatsSyncService::Values& values) {
  Json body = Json::object();
  body["user"] = userId.toStdString();
  for (const auto& [key, value] : values) body[key] = value;
  return body;
}

}  // namespace

const FutureProvider<CategoryProgress> publishedStudyProgressProvider{
    noLevel(TrackingCategory::study), {.name = "publishedStudyProgressProvider", .autoDispose = true}};
const FutureProvider<CategoryProgress> publishedSleepProgressProvider{
    noLevel(TrackingCategory::sleep), {.name = "publishedSleepProgressProvider", .autoDispose = true}};
const FutureProvider<CategoryProgress> publishedSportProgressProvider{
    noLevel(TrackingCategory::sport), {.name = "publishedSportProgressProvider", .autoDispose = true}};
const FutureProvider<CategoryProgress> publishedScreenTimeProgressProvider{
    noLevel(TrackingCategory::screenTime),
    {.name = "publishedScreenTimeProgressProvider", .autoDispose = true}};

StatsSyncService::StatsSyncService(std::shared_ptr<PocketBase> pb, ProviderContainer* container)
    : _pb(std::move(pb)), _container(container) {}

std::shared_ptr<StatsSyncService> StatsSyncService::create(std::shared_ptr<PocketBase> pb,
                                                           ProviderContainer* container) {
  return std::shared_ptr<StatsSyncService>(new StatsSyncService(std::move(pb), container));
}

void StatsSyncService::publishSoon() {
  if (_disposed) return;
  std::weak_ptr<StatsSyncService> weak = weak_from_this();
  // Replacing the timer cancels the previous one: a burst ends in one publish.
  _timer = appClock().singleShot(kDebounce, [weak] {
    if (auto self = weak.lock()) startDetached(publishHeld(self), QStringLiteral("statssync"));
  });
}

void StatsSyncService::dispose() {
  _disposed = true;
  _timer.reset();
}

Task<> StatsSyncService::publishHeld(std::shared_ptr<StatsSyncService> self) { co_await self->publishAll(); }

Task<StatsSyncService::Values> StatsSyncService::readValues() {
  const CategoryProgress study = co_await _container->future(publishedStudyProgressProvider);
  const CategoryProgress sleep = co_await _container->future(publishedSleepProgressProvider);
  const CategoryProgress sport = co_await _container->future(publishedSportProgressProvider);
  const CategoryProgress screenTime = co_await _container->future(publishedScreenTimeProgressProvider);
  const CategorySettings settings = _container->read(categorySettingsRepositoryProvider)->get();
  co_return valuesOf(points(study), points(sleep), points(sport), points(screenTime), settings);
}

Task<> StatsSyncService::publishAll() {
  auto self = shared_from_this();
  if (_disposed || !_pb || !_pb->authStore().hasRecord()) co_return;
  const QString userId = _pb->authStore().userId();
  if (userId.isEmpty()) co_return;
  // One at a time: a second publish waits, then compares with what the first one wrote.
  co_await _oneAtATime.acquire();
  // Disposed while waiting (signed out, or the app closed): the container may be gone.
  if (_disposed) {
    _oneAtATime.release();
    co_return;
  }
  std::exception_ptr failure;
  try {
    const Values values = co_await readValues();
    if (!_lastPublished || *_lastPublished != values) {
      co_await upsert(userId, bodyOf(userId, values));
      _lastPublished = values;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  _oneAtATime.release();
  if (failure) logLine(QStringLiteral("[statssync] publish error: ") + describeException(failure));
}

Task<> StatsSyncService::upsert(QString userId, Json body) {
  const RecordService records = _pb->collection(QString::fromLatin1(kCollection));
  if (_recordId) {
    bool gone = false;
    try {
      co_await records.update(*_recordId, body);
      co_return;
    } catch (const ClientResponseError& e) {
      if (e.status() != 404) throw;
      gone = true;
    }
    if (gone) _recordId.reset();
  }
  RequestOptions options;
  options.filter = _pb->filter(QStringLiteral("user = {:user}"), {{QStringLiteral("user"), userId}});
  options.skipTotal = true;
  const ResultList page = co_await records.getList(1, 1, options);
  if (!page.items.empty() && recordText(page.items.front(), "user") == userId) {
    const QString id = recordText(page.items.front(), "id");
    if (!id.isEmpty()) {
      _recordId = id;
      co_await records.update(id, body);
      co_return;
    }
  }
  const Json created = co_await records.create(body);
  const QString id = recordText(created, "id");
  if (!id.isEmpty()) _recordId = id;
}

}  // namespace pm
