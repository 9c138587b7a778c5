#include "features/planning/data/topic_repository.h"

#include "core/services/pb_client.h"
#include "core/services/pb_ids.h"
#include "core/services/backend_writes.h"
#include "core/store/open_box_safe.h"
#include "features/planning/data/planning_push.h"

namespace pm {

TopicRepository::TopicRepository(std::shared_ptr<PocketBase> pb, store::BoxStore& store)
    : _pb(std::move(pb)), _store(&store) {}

Task<> TopicRepository::init(store::BoxStore& store) {
  store.openBoxBehind<Topic>(QString::fromLatin1(boxName));  // its records are read on a worker
  co_return;
}

std::shared_ptr<store::Box<Topic>> TopicRepository::box() const {
  return _store->openedBox<Topic>(QString::fromLatin1(boxName));
}

QList<Topic> TopicRepository::getAll() const {
  QList<Topic> out;
  box()->forEach([&](const store::BoxKey&, const Topic& t) { out.append(t); });
  return out;
}

QList<Topic> TopicRepository::getActive() const {
  QList<Topic> out;
  box()->forEach([&](const store::BoxKey&, const Topic& t) {
    if (t.isActive) out.append(t);
  });
  return out;
}

std::optional<Topic> TopicRepository::getById(const QString& id) const { return box()->get(id); }

Task<Topic> TopicRepository::add(QString name, quint32 color) {
  Topic topic;
  topic.id = pbId();
  topic.name = std::move(name);
  topic.colorValue = color;
  topic.isActive = true;
  box()->put(topic.id, topic);
  push(topic, true);
  co_return topic;
}

Task<> TopicRepository::change(QString id, std::function<void(Topic&)> edit) {
  auto stored = box()->get(id);
  if (!stored) co_return;
  edit(*stored);
  box()->put(id, *stored);
  push(*stored, false);
}

Task<> TopicRepository::rename(QString id, QString name) {
  auto edit = [name](Topic& t) { t.name = name; };
  co_await change(std::move(id), edit);
}

Task<> TopicRepository::recolor(QString id, quint32 color) {
  auto edit = [color](Topic& t) { t.colorValue = color; };
  co_await change(std::move(id), edit);
}

Task<> TopicRepository::setActive(QString id) {
  auto edit = [](Topic& t) { t.isActive = false; };
  co_await change(std::move(id), edit);
}

Task<> TopicRepository::clearAll() {
  box()->clear();
  co_return;
}

void TopicRepository::push(const Topic& topic, bool isNew) const {
  startPlanningUpsert(_pb, QStringLiteral("topics"), topic.id, planningBody(topic), isNew, QStringLiteral("topics"), *_store);
}

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<TopicRepository>);
const Provider<std::shared_ptr<TopicRepository>> topicRepositoryProvider{
    [](Ref& ref) { return std::make_shared<TopicRepository>(ref.watch(pbClientProvider)); },
    {.name = "topicRepositoryProvider", .autoDispose = true}};

}  // namespace pm
