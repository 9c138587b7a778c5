#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "core/services/pocketbase/pb_types.h"
#include "core/services/semaphore.h"
#include "core/store/box_store.h"
#include "features/home/domain/category_settings.h"

#include <QString>

#include <functional>
#include <memory>

namespace pm {

class PocketBase;

// Reads, changes, saves and uploads the settings record (box `category_settings`, key "settings";
// backend collection `user_settings`, one record per user whose id is kept under "remote_id").
class CategorySettingsRepository : public std::enable_shared_from_this<CategorySettingsRepository> {
 public:
  static constexpr char boxName[] = "category_settings";
  static constexpr char recordKey[] = "settings";
  static constexpr char collection[] = "user_settings";

  explicit CategorySettingsRepository(std::shared_ptr<PocketBase> pb, store::BoxStore& store = store::appStore());

  // Opens the box at start-up (resetting it when its content cannot be decoded).
  static Task<> init(store::BoxStore& store = store::appStore());

  // The stored record, or fresh defaults (not stored) when there is none.
  CategorySettings get() const;
  // Applies the change to get(), saves it and returns it; a failing local save reaches the caller.
  Task<CategorySettings> update(std::function<void(CategorySettings&)> change);
  // Writes the record, then starts the upload without waiting for it.
  Task<> save(const CategorySettings& settings);

  // Builds the settings from a backend record, the existing record standing in for missing keys
  // (the record builders' settingsFromRecord).
  using RecordReader = std::function<CategorySettings(const Json& record, const CategorySettings& existing)>;
  // Pulls the user's backend record into the box (without uploading it again); with none on the
  // server, uploads the local record. Never fails (errors are logged).
  Task<> fetchFromServer(RecordReader settingsFromRecord);
  // The same pull, its failure reaching the caller instead of the log (the full sync reports it).
  Task<> pullFromServer(RecordReader settingsFromRecord);
  // True while a saved record has not been accepted by the server (marked in the sync outbox).
  bool hasPendingUpload(const QString& userId) const;

  // The level stored under a `settings` box key (0 when absent), and storing one.
  int lastSeenLevel(const QString& key) const;
  void recordSeenLevel(const QString& key, int level);

  // The upload, run after any earlier one and through pbSyncGate; never fails (errors are logged).
  Task<> _syncToServer();

  // The backend body of a record, user id first.
  static Json toBody(const CategorySettings& settings, const QString& userId);

 private:
  std::shared_ptr<store::Box<CategorySettings>> box() const;
  // The record as uploaded (none when nothing was sent).
  Task<std::optional<Json>> upload();
  std::optional<QString> ownRemoteId(const QString& userId) const;
  void rememberRemoteId(const QString& id, const QString& userId);
  void forgetRemoteId();

  std::shared_ptr<PocketBase> _pb;
  store::BoxStore* _store;
  // Uploads of this record run one after another: two at once could each find no backend record
  // and create two.
  Semaphore _uploadChain{1};
};

extern const Provider<std::shared_ptr<CategorySettingsRepository>> categorySettingsRepositoryProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<CategorySettingsRepository>);

// The pulled settings with every hour of the day outside 0..23 replaced by the local one.
CategorySettings keepSoundHours(CategorySettings pulled, const CategorySettings& local);

}  // namespace pm
