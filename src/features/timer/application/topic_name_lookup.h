#pragma once

#include "core/di/di.h"

#include <QString>

#include <functional>
#include <optional>

namespace pm {

// The name of an active study topic by id, or none.
using TopicNameLookup = std::function<std::optional<QString>(const QString& topicId)>;
extern const Provider<TopicNameLookup> topicNameLookupProvider;

}  // namespace pm
