#include "core/services/remote_timer_state.h"

#include "core/utils/json_read.h"

#include <nlohmann/json.hpp>

namespace pm {

namespace {
std::optional<QString> noneWhenEmpty(QString text) {
  if (text.isEmpty()) return std::nullopt;
  return text;
}
}  // namespace

RemoteTimerState RemoteTimerState::fromRecord(const nlohmann::json& record) {
  using namespace json_read;
  RemoteTimerState r;
  r.status = looseText(field(record, "status"));
  r.mode = looseText(field(record, "mode"));
  r.totalSeconds = looseInteger(field(record, "total_seconds"));
  r.elapsedSeconds = looseInteger(field(record, "elapsed_seconds"));
  r.startedAtEpoch = looseInteger(field(record, "started_at_epoch"));
  r.publishedAtEpoch = looseInteger(field(record, "published_at_epoch"));
  r.topicId = noneWhenEmpty(looseText(field(record, "topic_id")));
  r.mood = noneWhenEmpty(looseText(field(record, "mood")));
  r.user = looseText(field(record, "user"));
  return r;
}

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<TimerStatePublisher>);
const Provider<std::shared_ptr<TimerStatePublisher>> timerStatePublisherProvider{
    [](Ref&) { return std::shared_ptr<TimerStatePublisher>(); }, {.name = "timerStatePublisherProvider"}};

}  // namespace pm
