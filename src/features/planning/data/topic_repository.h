#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "core/store/box_store.h"
#include "features/planning/domain/topic.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace pm {

class PocketBase;

// The store of study topics: box `topics`, mirrored to the collection `topics`. Local writes are
// awaited; the backend push is started after them and not awaited.
class TopicRepository {
 public:
  static constexpr char boxName[] = "topics";

  // `pb` may be null (everything stays local).
  explicit TopicRepository(std::shared_ptr<PocketBase> pb, store::BoxStore& store = store::appStore());

  // Start-up: opens the box; its records are read on a worker thread (BoxStore::openBoxBehind).
  static Task<> init(store::BoxStore& store = store::appStore());

  QList<Topic> getAll() const;  // archived ones included
  QList<Topic> getActive() const;
  std::optional<Topic> getById(const QString& id) const;

  Task<Topic> add(QString name, quint32 color);
  Task<> rename(QString id, QString name);
  Task<> recolor(QString id, quint32 color);
  // Archives the topic (isActive false); it stays in the box.
  Task<> setActive(QString id);
  // Empties the local box; the backend keeps its records.
  Task<> clearAll();

 private:
  std::shared_ptr<store::Box<Topic>> box() const;
  Task<> change(QString id, std::function<void(Topic&)> edit);
  void push(const Topic& topic, bool isNew) const;

  std::shared_ptr<PocketBase> _pb;
  store::BoxStore* _store;
};

extern const Provider<std::shared_ptr<TopicRepository>> topicRepositoryProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<TopicRepository>);

}  // namespace pm
