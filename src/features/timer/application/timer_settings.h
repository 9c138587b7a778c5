#pragma once

#include "core/di/di.h"

#include <QString>

#include <functional>
#include <optional>

namespace pm {

// What the timer reads of the per-user settings, as a snapshot when it acts.
struct TimerSettings {
  bool notifyTimerOngoing = true;
  bool notifyOnSessionComplete = true;
  int dayCutoffHour = 3;
  bool operator==(const TimerSettings&) const = default;
};

// A reader of the settings in force; the defaults until the settings record is wired in.
using TimerSettingsReader = std::function<TimerSettings()>;
extern const Provider<TimerSettingsReader> timerSettingsProvider;

// The name of an active study topic by id, or none; answers none until the topic store is wired in.
using TopicNameLookup = std::function<std::optional<QString>(const QString& topicId)>;
extern const Provider<TopicNameLookup> topicNameLookupProvider;

}  // namespace pm
