#include "sync/full_sync.h"

#include "core/async/worker.h"
#include "core/services/pocketbase/client_response_error.h"
#include "core/services/pocketbase/pocketbase.h"
#include "sync/record_builders.h"
#include "core/services/sync_outbox.h"
#include "core/store/open_box_safe.h"
#include "core/store/record_table.h"
#include "core/store/settings_keys.h"
#include "core/utils/error.h"
#include "core/utils/json_read.h"
#include "core/utils/log.h"
#include "features/home/data/category_settings_repository.h"
#include "features/screen_time/data/app_category_repository.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <map>
#include <set>

namespace pm {

namespace {

template <typename T>
using Builder = T (*)(const Json&);
// Local records the replacement keeps although the server's list lacks them.
template <typename T>
using KeepLocal = bool (*)(const T&);

const QString kCategories = QStringLiteral("app_categories");
const QString kSubcategories = QStringLiteral("app_subcategories");
const QString kRules = QStringLiteral("app_category_rules");

QString idOf(const Json& record) { return json_read::looseText(json_read::field(record, "id")); }

QString userFilter(PocketBase& pb, const QString& userId) {
  return pb.filter(QStringLiteral("user = {:user}"), {{QStringLiteral("user"), userId}});
}

// A pending record whose local copy is gone is rebuilt from the body its push carries.
Json recordOf(const SyncOutbox::Entry& entry) {
  Json record = entry.body.is_object() ? entry.body : Json::object();
  record["id"] = entry.id.toStdString();
  record["user"] = entry.owner.toStdString();
  return record;
}

std::vector<SyncOutbox::Entry> ownPending(store::BoxStore& store, const QString& collection,
                                          const QString& owner) {
  std::vector<SyncOutbox::Entry> out;
  for (SyncOutbox::Entry& e : SyncOutbox(store).forCollection(collection))
    if (e.owner == owner) out.push_back(std::move(e));
  return out;
}

// Replaces the box with the server's records that can be built, keeping what this device wrote and the
// server has not accepted yet: records pending in the outbox (a pending delete keeps the server's copy
// out) and the local records `keep` names.
// What this device holds unsent before the server's list is read: a push that ends between the read and
// the replacement makes its record neither pending nor on the list that was read.
struct Unsent {
  std::vector<SyncOutbox::Entry> pending;
  std::set<QString> keptIds;
};

template <typename T>
Unsent unsentBefore(store::BoxStore& store, const QString& collection, const QString& owner,
                    KeepLocal<T> keep) {
  Unsent out{ownPending(store, collection, owner), {}};
  if (keep)
    if (auto box = store.openedBox<T>(collection))
      box->forEach([&](const store::BoxKey& key, const T& value) {
        if (keep(value)) out.keptIds.insert(key.toString());
      });
  return out;
}

// The marks now, and those of before the read that a finished push has cleared since.
std::vector<SyncOutbox::Entry> mergePending(std::vector<SyncOutbox::Entry> now,
                                            const std::vector<SyncOutbox::Entry>& before) {
  std::set<QString> ids;
  for (const SyncOutbox::Entry& e : now) ids.insert(e.id);
  for (const SyncOutbox::Entry& e : before)
    if (!ids.count(e.id)) now.push_back(e);
  return now;
}

// A server record as built off the event loop: its id, and the local record or why it could not be built.
template <typename T>
struct Built {
  QString id;
  std::optional<T> value;
  QString error;
};

// Pure: runs on a worker. The page's JSON is freed there too.
template <typename T>
std::vector<Built<T>> buildPage(std::vector<Json> records, Builder<T> build) {
  std::vector<Built<T>> out(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    Built<T>& b = out[i];
    b.id = idOf(records[i]);
    if (b.id.isEmpty()) continue;
    try {
      b.value.emplace(build(records[i]));
    } catch (...) {
      b.error = describeException(std::current_exception());
    }
  }
  records = {};
  return out;
}

void logMalformed(const QString& collection, const QString& id, const QString& error) {
  logLine(QStringLiteral("[fullsync] skip malformed ") + collection + QLatin1Char('/') + id +
          QStringLiteral(": ") + error);
}

// True when the box holds these entries (unique keys) and nothing else.
template <typename T>
bool holdsExactly(const store::Box<T>& box, const std::vector<std::pair<store::BoxKey, T>>& entries) {
  if (box.length() != static_cast<int>(entries.size())) return false;
  for (const auto& [key, value] : entries) {
    const std::optional<T> held = box.get(key);
    if (!held || !(*held == value)) return false;
  }
  return true;
}

template <typename T>
void replaceBox(store::Box<T>& box, const QString& collection, std::vector<Built<T>> built, Builder<T> build,
                const std::vector<SyncOutbox::Entry>& pending, KeepLocal<T> keep,
                const std::set<QString>& keptIds = {}) {
  QHash<QString, const SyncOutbox::Entry*> pendingById;
  for (const SyncOutbox::Entry& e : pending) pendingById.insert(e.id, &e);
  std::vector<std::pair<store::BoxKey, T>> noted;
  noted.reserve(built.size());
  QSet<QString> taken;
  taken.reserve(static_cast<qsizetype>(built.size()));
  for (Built<T>& record : built) {
    const QString& id = record.id;
    if (id.isEmpty() || pendingById.contains(id) || taken.contains(id)) continue;
    if (!record.value) {
      logMalformed(collection, id, record.error);
      continue;
    }
    noted.emplace_back(id, std::move(*record.value));
    taken.insert(id);
  }
  built = {};
  box.forEach([&](const store::BoxKey& key, const T& value) {
    const QString id = key.toString();
    if (taken.contains(id)) return;
    const auto p = pendingById.constFind(id);
    const bool pendingWrite = p != pendingById.cend() && (*p)->op == SyncOutbox::Op::Upsert;
    if (pendingWrite || keptIds.count(id) || (keep && keep(value))) {
      noted.emplace_back(key, value);
      taken.insert(id);
    }
  });
  for (const SyncOutbox::Entry& e : pending) {
    if (e.op != SyncOutbox::Op::Upsert || taken.contains(e.id)) continue;
    try {
      noted.emplace_back(e.id, build(recordOf(e)));
      taken.insert(e.id);
    } catch (...) {
      logMalformed(collection, e.id, describeException(std::current_exception()));
    }
  }
  if (holdsExactly(box, noted)) return;  // the flushed rewrite of an unchanged box buys nothing
  // At once: a kill between emptying the box and filling it would lose what only the box holds.
  box.replaceAll(std::move(noted));
}

void pushAgain(const std::shared_ptr<PocketBase>& pb, store::BoxStore* store, const QString& collection,
               const std::vector<SyncOutbox::Entry>& pending) {
  if (!pending.empty()) startDetached(pushPending(pb, collection, *store), QStringLiteral("fullsync"));
}

// Every page of the user's list, each built on a worker while the next page is read.
template <typename T>
Task<std::vector<Built<T>>> readAll(std::shared_ptr<PocketBase> pb, QString collection, QString userId,
                                    Builder<T> build) {
  RequestOptions options;
  options.filter = userFilter(*pb, userId);
  std::vector<Working<std::vector<Built<T>>>> pages;
  co_await pb->collection(collection).forEachPage(1000, options, [&pages, build](std::vector<Json> items) {
    pages.push_back(onWorker(
        [items = std::move(items), build]() mutable { return buildPage<T>(std::move(items), build); }));
  });
  std::vector<Built<T>> all;
  for (auto& page : pages) {
    std::vector<Built<T>> built = co_await std::move(page);
    if (all.empty()) all = std::move(built);
    else std::move(built.begin(), built.end(), std::back_inserter(all));
  }
  co_return all;
}

template <typename T>
Task<> pullCollection(std::shared_ptr<PocketBase> pb, store::BoxStore* store, QString collection,
                      Builder<T> build, KeepLocal<T> keep) {
  if (!pb->authStore().hasRecord()) co_return;
  const QString userId = pb->authStore().userId();
  const Unsent before = unsentBefore<T>(*store, collection, userId, keep);
  std::vector<Built<T>> records = co_await readAll<T>(pb, collection, userId, build);
  auto box = co_await store::openBoxSafe<T>(collection, *store);
  const std::vector<SyncOutbox::Entry> pending =
      mergePending(ownPending(*store, collection, userId), before.pending);
  replaceBox(*box, collection, std::move(records), build, pending, keep, before.keptIds);
  pushAgain(pb, store, collection, ownPending(*store, collection, userId));
}

bool notSyncedSession(const Session& s) { return !s.syncedToServer; }
bool notSyncedNight(const SleepRecord& r) { return !r.syncedToServer; }
AppUsageRecord usageFromRecord(const Json& record) { return sync::appUsageFromRecord(record); }

void pushLocalCategorization(const std::shared_ptr<PocketBase>& pb, store::BoxStore& store) {
  AppCategoryRepository(pb, store).pushAllToServer();
}

template <typename T>
Task<> replaceCategorizationBox(std::shared_ptr<PocketBase> pb, store::BoxStore* store, QString collection,
                                std::vector<Built<T>> records, Builder<T> build, QString userId,
                                std::vector<SyncOutbox::Entry> before) {
  auto box = co_await store::openBoxSafe<T>(collection, *store);
  const std::vector<SyncOutbox::Entry> pending = mergePending(ownPending(*store, collection, userId), before);
  replaceBox<T>(*box, collection, std::move(records), build, pending, nullptr);
  pushAgain(pb, store, collection, ownPending(*store, collection, userId));
}

Task<> pullCategorization(std::shared_ptr<PocketBase> pb, store::BoxStore* store,
                          FullSyncService::CategorizationPush push) {
  if (!pb->authStore().hasRecord()) co_return;
  const QString userId = pb->authStore().userId();
  std::vector<SyncOutbox::Entry> categoriesBefore = ownPending(*store, kCategories, userId);
  std::vector<SyncOutbox::Entry> subcategoriesBefore = ownPending(*store, kSubcategories, userId);
  std::vector<SyncOutbox::Entry> rulesBefore = ownPending(*store, kRules, userId);
  // Read at the same time; each task starts at once.
  auto categoriesRead = readAll<AppCategory>(pb, kCategories, userId, sync::appCategoryFromRecord);
  auto subcategoriesRead =
      readAll<AppSubcategory>(pb, kSubcategories, userId, sync::appSubcategoryFromRecord);
  auto rulesRead = readAll<AppCategoryRule>(pb, kRules, userId, sync::appRuleFromRecord);
  std::vector<Built<AppCategory>> categories = co_await std::move(categoriesRead);
  std::vector<Built<AppSubcategory>> subcategories = co_await std::move(subcategoriesRead);
  std::vector<Built<AppCategoryRule>> rules = co_await std::move(rulesRead);
  if (categories.empty() && subcategories.empty() && rules.empty()) {
    if (push) push(pb);
    else pushLocalCategorization(pb, *store);
    co_return;
  }
  Task<> a =
      replaceCategorizationBox<AppCategory>(pb, store, kCategories, std::move(categories),
                                            sync::appCategoryFromRecord, userId, std::move(categoriesBefore));
  Task<> b = replaceCategorizationBox<AppSubcategory>(pb, store, kSubcategories, std::move(subcategories),
                                                      sync::appSubcategoryFromRecord, userId,
                                                      std::move(subcategoriesBefore));
  Task<> c = replaceCategorizationBox<AppCategoryRule>(
      pb, store, kRules, std::move(rules), sync::appRuleFromRecord, userId, std::move(rulesBefore));
  co_await std::move(a);
  co_await std::move(b);
  co_await std::move(c);
}

// The app categories keep the ids they were last synced under, and on the server those ids belong to
// that account. When another account signs in on this device, the categories take new ids, which the
// server would otherwise refuse as taken when they go up for this account; the selections in the
// settings follow them. The settings are changed here only: their pull decides what goes up.
Task<> renewAnotherAccountsCategorization(std::shared_ptr<PocketBase> pb, store::BoxStore* store) {
  const QString userId = pb->authStore().userId();
  const auto marks = store::settingsBox(*store);
  const QString ownerKey = QString::fromLatin1(settings_keys::categorizationUser);
  const std::optional<QString> owner = store::settingsText(*marks, ownerKey);
  if (owner && !owner->isEmpty() && *owner != userId) {
    co_await store::openBoxSafe<AppCategory>(kCategories, *store);
    co_await store::openBoxSafe<AppSubcategory>(kSubcategories, *store);
    co_await store::openBoxSafe<AppCategoryRule>(kRules, *store);
    const QHash<QString, QString> keys = AppCategoryRepository(nullptr, *store).renewIds();
    auto settingsBox = co_await store::openBoxSafe<CategorySettings>(
        QString::fromLatin1(CategorySettingsRepository::boxName), *store);
    const QString recordKey = QString::fromLatin1(CategorySettingsRepository::recordKey);
    if (std::optional<CategorySettings> settings = settingsBox->get(recordKey)) {
      for (QStringList* list : {&settings->screenTimeCountedKeys, &settings->focusCountedKeys})
        for (QString& key : *list) key = keys.value(key, key);
      settingsBox->put(recordKey, *settings);
    }
    logLine(QStringLiteral("[fullsync] app categories of another account take new ids"));
  }
  if (owner != userId) marks->put(ownerKey, store::Value::text(userId));
}

CategorySettings settingsReader(const Json& record, const CategorySettings& existing) {
  return sync::settingsFromRecord(record, existing);
}

// Local settings not yet on the server go up first; then the server's record comes down.
Task<> pullSettings(std::shared_ptr<PocketBase> pb, store::BoxStore* store) {
  if (!pb->authStore().hasRecord()) co_return;
  const QString userId = pb->authStore().userId();
  co_await store::openBoxSafe<CategorySettings>(QString::fromLatin1(CategorySettingsRepository::boxName),
                                                *store);
  auto repository = std::make_shared<CategorySettingsRepository>(pb, *store);
  if (repository->hasPendingUpload(userId)) {
    co_await repository->_syncToServer();
    if (repository->hasPendingUpload(userId))
      throw Error(QStringLiteral("the local settings could not be uploaded"));
  }
  co_await repository->pullFromServer(settingsReader);
}

Task<> runPull(QString name, std::function<Task<>()> pull, std::shared_ptr<QStringList> summary) {
  std::exception_ptr failure;
  try {
    co_await pull();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  logLine(QStringLiteral("[fullsync] ") + name + QStringLiteral(" error: ") + describeException(failure));
  summary->append(name + QStringLiteral(": ") + FullSyncService::shortError(failure));
}

}  // namespace

std::vector<QString> collectionsWithPendingWrites(const QString& owner, store::BoxStore& store) {
  static const QString pushed[] = {QStringLiteral("sessions"),
                                   QStringLiteral("topics"),
                                   QStringLiteral("planned_hours"),
                                   QStringLiteral("exam_blocks"),
                                   QStringLiteral("saved_locations"),
                                   QStringLiteral("sleep_records"),
                                   kCategories,
                                   kSubcategories,
                                   kRules};
  std::vector<QString> out;
  if (owner.isEmpty()) return out;
  for (const QString& collection : pushed)
    if (!ownPending(store, collection, owner).empty()) out.push_back(collection);
  return out;
}

FullSyncService::FullSyncService(std::shared_ptr<PocketBase> pb, store::BoxStore& store,
                                 CategorizationPush pushCategorization)
    : _pb(std::move(pb)), _store(&store), _pushCategorization(std::move(pushCategorization)) {}

QString FullSyncService::shortError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ClientResponseError& e) {
    // The client puts a stock text in place of a missing server message.
    const bool hasMessage =
        !e.responseMessage().isEmpty() && e.responseMessage() != QStringLiteral("Something went wrong.");
    return QStringLiteral("HTTP ") + QString::number(e.status()) + QStringLiteral(": ") +
           (hasMessage || e.url().isEmpty() ? e.responseMessage() : e.url());
  } catch (...) {
    return describeException(std::current_exception());
  }
}

Task<std::optional<QString>> FullSyncService::syncAll() {
  const std::shared_ptr<PocketBase> pb = _pb;
  store::BoxStore* store = _store;
  const CategorizationPush push = _pushCategorization;
  if (!pb || !pb->authStore().isValid()) co_return QStringLiteral("Not signed in.");
  SyncOutbox(*store).adoptUnowned(pb->authStore().userId());
  co_await renewAnotherAccountsCategorization(pb, store);

  auto summary = std::make_shared<QStringList>();
  std::vector<Task<>> pulls;
  const auto start = [&](const char* name, std::function<Task<>()> pull) {
    pulls.push_back(runPull(QString::fromLatin1(name), std::move(pull), summary));
  };
  start("sessions", [pb, store] {
    return pullCollection<Session>(pb, store, QStringLiteral("sessions"), sync::sessionFromRecord,
                                   notSyncedSession);
  });
  start("topics", [pb, store] {
    return pullCollection<Topic>(pb, store, QStringLiteral("topics"), sync::topicFromRecord, nullptr);
  });
  start("planned_hours", [pb, store] {
    return pullCollection<PlannedHours>(pb, store, QStringLiteral("planned_hours"),
                                        sync::plannedHoursFromRecord, nullptr);
  });
  start("exam_blocks", [pb, store] {
    return pullCollection<ExamBlock>(pb, store, QStringLiteral("exam_blocks"), sync::examBlockFromRecord,
                                     nullptr);
  });
  start("saved_locations", [pb, store] {
    return pullCollection<SavedLocation>(pb, store, QStringLiteral("saved_locations"),
                                         sync::savedLocationFromRecord, nullptr);
  });
  start("sleep_records", [pb, store] {
    return pullCollection<SleepRecord>(pb, store, QStringLiteral("sleep_records"),
                                       sync::sleepRecordFromRecord, notSyncedNight);
  });
  start("app_usage", [pb, store] {
    return pullCollection<AppUsageRecord>(pb, store, QStringLiteral("app_usage"), usageFromRecord, nullptr);
  });
  start("app_categorization", [pb, store, push] { return pullCategorization(pb, store, push); });
  start("user_settings", [pb, store] { return pullSettings(pb, store); });
  for (Task<>& pull : pulls) co_await std::move(pull);

  if (summary->isEmpty()) co_return std::nullopt;
  co_return summary->join(QLatin1Char('\n'));
}

}  // namespace pm
