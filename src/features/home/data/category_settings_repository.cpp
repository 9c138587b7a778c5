#include "features/home/data/category_settings_repository.h"

#include "core/services/pb_client.h"
#include "core/services/pb_ids.h"
#include "core/services/backend_writes.h"
#include "core/services/sync_outbox.h"
#include "core/services/pocketbase/client_response_error.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/store/open_box_safe.h"
#include "core/store/settings_keys.h"
#include "core/utils/error.h"
#include "core/utils/json_read.h"
#include "core/utils/log.h"

namespace pm {

namespace {
QString recordId(const Json& record) { return json_read::text(record, "id").value_or(QString()); }
}  // namespace

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<CategorySettingsRepository>);
const Provider<std::shared_ptr<CategorySettingsRepository>> categorySettingsRepositoryProvider{
    [](Ref& ref) { return std::make_shared<CategorySettingsRepository>(ref.watch(pbClientProvider)); },
    {.name = "categorySettingsRepositoryProvider"}};

CategorySettingsRepository::CategorySettingsRepository(std::shared_ptr<PocketBase> pb, store::BoxStore& store)
    : _pb(std::move(pb)), _store(&store) {}

Task<> CategorySettingsRepository::init(store::BoxStore& store) {
  store.openBoxBehind<CategorySettings>(QString::fromLatin1(boxName));  // its records are read on a worker
  co_return;
}

std::shared_ptr<store::Box<CategorySettings>> CategorySettingsRepository::box() const {
  auto box = _store->openedBox<CategorySettings>(QString::fromLatin1(boxName));
  if (!box) throw Error(QStringLiteral("Box \"category_settings\" is not open"));
  return box;
}

CategorySettings CategorySettingsRepository::get() const {
  return box()->get(QString::fromLatin1(recordKey)).value_or(CategorySettings{});
}

Task<CategorySettings> CategorySettingsRepository::update(std::function<void(CategorySettings&)> change) {
  CategorySettings settings = get();
  change(settings);
  co_await save(settings);
  co_return settings;
}

namespace {
SyncOutbox::Entry pendingEntry(const CategorySettings& settings, const QString& owner) {
  return {QString::fromLatin1(CategorySettingsRepository::collection),
          QString::fromLatin1(CategorySettingsRepository::recordKey), owner, SyncOutbox::Op::Upsert,
          store::recordJson<Json>(settings)};
}
}  // namespace

Task<> CategorySettingsRepository::save(const CategorySettings& settings) {
  box()->put(QString::fromLatin1(recordKey), settings);
  const QString owner = _pb && _pb->authStore().isValid() ? _pb->authStore().userId() : QString();
  SyncOutbox(*_store).mark(pendingEntry(settings, owner));
  startDetached(_syncToServer());
  co_return;
}

bool CategorySettingsRepository::hasPendingUpload(const QString& userId) const {
  const auto entry =
      SyncOutbox(*_store).pending(QString::fromLatin1(collection), QString::fromLatin1(recordKey));
  return entry && (entry->owner == userId || entry->owner.isEmpty());
}

int CategorySettingsRepository::lastSeenLevel(const QString& key) const {
  return static_cast<int>(store::settingsInt(*store::settingsBox(*_store), key, 0));
}

void CategorySettingsRepository::recordSeenLevel(const QString& key, int level) {
  store::settingsBox(*_store)->put(key, store::Value::integer(level));
}

Json CategorySettingsRepository::toBody(const CategorySettings& s, const QString& userId) {
  Json body = store::recordJson<Json>(s);
  body["user"] = userId.toStdString();
  return body;
}

// An hour of the day read from the server that is not one keeps this device's value: an hour outside
// 0..23 cannot place a day's start, a bedtime or the planning midday.
CategorySettings keepSoundHours(CategorySettings pulled, const CategorySettings& local) {
  const auto keep = [](int& pulledHour, int localHour) {
    if (pulledHour < 0 || pulledHour > 23) pulledHour = localHour;
  };
  keep(pulled.dayCutoffHour, local.dayCutoffHour);
  keep(pulled.planMiddayHour, local.planMiddayHour);
  keep(pulled.sleepBedtimeHour, local.sleepBedtimeHour);
  keep(pulled.sleepWakeHour, local.sleepWakeHour);
  return pulled;
}

Task<> CategorySettingsRepository::_syncToServer() {
  auto self = shared_from_this();
  std::exception_ptr failure;
  // A named function object: a closure temporary in a co_await operand is destroyed twice by this compiler.
  std::function<Task<std::optional<Json>>()> upload = [self]() { return self->upload(); };
  std::function<Task<std::optional<Json>>()> gated = [upload]() { return pbSyncGate().run(upload); };
  std::optional<Json> sent;
  QString owner;
  try {
    sent = co_await _uploadChain.run(std::move(gated));
    if (_pb) owner = _pb->authStore().userId();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logLine(QStringLiteral("[settings] syncToServer error: ") + describeException(failure));
  // A save made while this upload ran keeps its mark: its own upload follows on the chain.
  if (sent) {
    SyncOutbox outbox(*_store);
    const auto entry = outbox.pending(QString::fromLatin1(collection), QString::fromLatin1(recordKey));
    if (entry && (entry->owner == owner || entry->owner.isEmpty()) && entry->body == *sent)
      outbox.clearIfUnchanged(*entry);
  }
}

Task<> CategorySettingsRepository::fetchFromServer(RecordReader settingsFromRecord) {
  auto self = shared_from_this();
  std::exception_ptr failure;
  try {
    co_await pullFromServer(std::move(settingsFromRecord));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logLine(QStringLiteral("[settings] fetchFromServer error: ") + describeException(failure));
}

Task<> CategorySettingsRepository::pullFromServer(RecordReader settingsFromRecord) {
  auto self = shared_from_this();
  if (!_pb || !_pb->authStore().hasRecord()) co_return;
  const QString userId = _pb->authStore().userId();
  RequestOptions options;
  options.filter = _pb->filter(QStringLiteral("user = {:user}"), {{QStringLiteral("user"), userId}});
  const ResultList found = co_await _pb->collection(QString::fromLatin1(collection)).getList(1, 1, options);
  if (found.items.empty()) {
    startDetached(_syncToServer());
    co_return;
  }
  const Json& record = found.items.front();
  rememberRemoteId(recordId(record), userId);
  // Settings saved here and not uploaded yet stay; a mark the server already holds is cleared.
  if (SyncOutbox(*_store).keepsOverServer(QString::fromLatin1(collection), QString::fromLatin1(recordKey),
                                          userId, &record))
    co_return;
  const CategorySettings local = get();
  box()->put(QString::fromLatin1(recordKey), keepSoundHours(settingsFromRecord(record, local), local));
}

Task<std::optional<Json>> CategorySettingsRepository::upload() {
  auto self = shared_from_this();
  if (!_pb || !_pb->authStore().hasRecord()) co_return std::nullopt;
  const QString userId = _pb->authStore().userId();
  // Read when the turn comes, so the latest save goes up: the outbox entry's body, which an echo of an
  // older upload cannot change; the box when nothing is pending.
  const auto entry =
      SyncOutbox(*_store).pending(QString::fromLatin1(collection), QString::fromLatin1(recordKey));
  const bool ownEntry = entry && (entry->owner == userId || entry->owner.isEmpty());
  const Json sent = ownEntry ? entry->body : store::recordJson<Json>(get());
  Json body = sent;
  body["user"] = userId.toStdString();
  auto records = _pb->collection(QString::fromLatin1(collection));

  if (const auto remoteId = ownRemoteId(userId)) {
    bool gone = false;
    try {
      co_await records.update(*remoteId, body);
      co_return sent;
    } catch (const ClientResponseError& e) {
      if (e.status() != 404) throw;
      gone = true;
    }
    if (gone) forgetRemoteId();
  }

  RequestOptions options;
  options.filter = _pb->filter(QStringLiteral("user = {:user}"), {{QStringLiteral("user"), userId}});
  const ResultList found = co_await records.getList(1, 1, options);
  if (!found.items.empty()) {
    const QString id = recordId(found.items.front());
    rememberRemoteId(id, userId);
    co_await records.update(id, body);
    co_return sent;
  }
  const QString id = pbId();
  rememberRemoteId(id, userId);
  Json created = Json::object();
  created["id"] = id.toStdString();
  created.update(body);
  co_await records.create(created);
  co_return sent;
}

// The cached record id is used only for the user it was found or created for: after another account
// signs in on this device, that user's own record is looked up instead of writing to the previous one.
// An id stored without an owner (older stores) is still used; the server refuses another user's record.
std::optional<QString> CategorySettingsRepository::ownRemoteId(const QString& userId) const {
  auto settings = store::settingsBox(*_store);
  const auto remoteId = store::settingsText(*settings, QString::fromLatin1(settings_keys::remoteId));
  if (!remoteId || remoteId->isEmpty()) return std::nullopt;
  const auto owner = store::settingsText(*settings, QString::fromLatin1(settings_keys::remoteIdUser));
  if (owner && *owner != userId) return std::nullopt;
  return remoteId;
}

void CategorySettingsRepository::rememberRemoteId(const QString& id, const QString& userId) {
  store::settingsBox(*_store)->putAll({{QString::fromLatin1(settings_keys::remoteId), store::Value::text(id)},
                                       {QString::fromLatin1(settings_keys::remoteIdUser), store::Value::text(userId)}});
}

void CategorySettingsRepository::forgetRemoteId() {
  store::settingsBox(*_store)->removeAll(
      {QString::fromLatin1(settings_keys::remoteId), QString::fromLatin1(settings_keys::remoteIdUser)});
}

}  // namespace pm
