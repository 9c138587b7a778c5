#include "features/planning/application/topic_notifier.h"

#include "features/planning/application/planning_revision.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"

namespace pm {

QList<Topic> TopicNotifier::build(Ref& ref) { return ref.watch(topicRepositoryProvider)->getActive(); }

void TopicNotifier::reload() {
  setState(ref().read(topicRepositoryProvider)->getActive());
  bumpPlanningRevision(ref());
}

Task<Topic> TopicNotifier::addAndReturn(QString name, quint32 color) {
  auto self = retain();
  auto topics = ref().read(topicRepositoryProvider);
  Topic topic = co_await topics->add(std::move(name), color);
  if (mounted()) reload();
  co_return topic;
}

Task<> TopicNotifier::rename(QString id, QString name) {
  auto self = retain();
  auto topics = ref().read(topicRepositoryProvider);
  co_await topics->rename(std::move(id), std::move(name));
  if (mounted()) reload();
}

Task<> TopicNotifier::recolor(QString id, quint32 color) {
  auto self = retain();
  auto topics = ref().read(topicRepositoryProvider);
  co_await topics->recolor(std::move(id), color);
  if (mounted()) reload();
}

Task<> TopicNotifier::remove(QString id) {
  auto self = retain();
  auto plans = ref().read(planningRepositoryProvider);
  auto topics = ref().read(topicRepositoryProvider);
  co_await plans->deletePlansForTopic(id);
  co_await topics->setActive(id);
  if (mounted()) reload();
}

const NotifierProvider<TopicNotifier> topicProvider{{.name = "topicProvider", .autoDispose = true}};

}  // namespace pm
