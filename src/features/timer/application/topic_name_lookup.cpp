#include "features/timer/application/topic_name_lookup.h"

#include "features/planning/application/topic_notifier.h"

namespace pm {

const Provider<TopicNameLookup> topicNameLookupProvider{
    [](Ref& ref) -> TopicNameLookup {
      QList<Topic> active;
      try {
        active = ref.watch(topicProvider);
      } catch (...) {
        // A name is only shown beside the timer: topics that cannot be read give none, not a failed run.
      }
      return [active](const QString& id) -> std::optional<QString> {
        for (const Topic& t : active)
          if (t.id == id) return t.name;
        return std::nullopt;
      };
    },
    {.name = "topicNameLookupProvider"}};

}  // namespace pm
