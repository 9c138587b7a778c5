#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "features/planning/domain/topic.h"

#include <QList>
#include <QString>

namespace pm {

// The active topics. Each change awaits the repositories and then, while still alive, reloads the
// list and bumps the planning revision.
class TopicNotifier : public Notifier<QList<Topic>> {
 public:
  QList<Topic> build(Ref& ref) override;

  // The new topic, also when this holder was dropped meanwhile.
  Task<Topic> addAndReturn(QString name, quint32 color);
  Task<> rename(QString id, QString name);
  Task<> recolor(QString id, quint32 color);
  // Removes the topic's plans from today on and archives it (it stays in the box).
  Task<> remove(QString id);

 private:
  void reload();
};

extern const NotifierProvider<TopicNotifier> topicProvider;

}  // namespace pm
