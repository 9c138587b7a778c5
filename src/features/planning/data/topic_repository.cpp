#include "features/planning/data/topic_repository.h"

#include "core/store/open_box_safe.h"
#include "features/planning/domain/topic.h"

namespace pm {

Task<> TopicRepository::init() { co_await store::openBoxSafe<Topic>(QStringLiteral("topics")); }

}  // namespace pm
