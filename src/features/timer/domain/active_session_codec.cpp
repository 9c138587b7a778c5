#include "features/timer/domain/active_session_codec.h"

#include "core/utils/json_read.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace pm {

namespace {

// Integers may be absent or null (0); anything else of another type is unreadable.
bool readInt(const nlohmann::json& object, const char* key, qint64& out) {
  const auto* value = json_read::field(object, key);
  const auto number = value ? json_read::integer(*value) : std::optional<qint64>(0);
  if (number) out = *number;
  return number.has_value();
}

bool readText(const nlohmann::json& object, const char* key, std::optional<QString>& out) {
  const auto* value = json_read::field(object, key);
  if (!value) {
    out.reset();
    return true;
  }
  out = json_read::text(*value);
  return out.has_value();
}

nlohmann::ordered_json optionalText(const std::optional<QString>& text) {
  return text ? nlohmann::ordered_json(text->toStdString()) : nlohmann::ordered_json(nullptr);
}

}  // namespace

QString encodeActiveSession(const TimerState& s) {
  nlohmann::ordered_json json;
  json["mode"] = timerModeName(s.mode).toStdString();
  json["totalSeconds"] = s.totalSeconds;
  json["topicId"] = optionalText(s.topicId);
  json["mood"] = optionalText(s.mood);
  json["startedAtEpoch"] = s.startedAtEpoch;
  json["originStartedAtEpoch"] = s.originStartedAtEpoch;
  return QString::fromStdString(json.dump());
}

std::optional<TimerState> decodeActiveSession(const QString& text) {
  const auto json = nlohmann::json::parse(text.toStdString(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  TimerState s;
  s.status = TimerStatus::running;
  s.elapsedSeconds = 0;
  s.mode = json_read::text(json, "mode") == QStringLiteral("chrono") ? TimerMode::chrono : TimerMode::timer;
  qint64 total = 0;
  const bool readable = readInt(json, "totalSeconds", total) && readInt(json, "startedAtEpoch", s.startedAtEpoch) &&
                        readInt(json, "originStartedAtEpoch", s.originStartedAtEpoch) &&
                        readText(json, "topicId", s.topicId) && readText(json, "mood", s.mood) &&
                        total >= std::numeric_limits<int>::min() && total <= std::numeric_limits<int>::max();
  if (!readable) return std::nullopt;
  s.totalSeconds = static_cast<int>(total);
  return s;
}

std::optional<qint64> activeSessionAnchor(const QString& text) {
  const auto json = nlohmann::json::parse(text.toStdString(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  qint64 started = 0;
  qint64 origin = 0;
  if (!readInt(json, "startedAtEpoch", started) || !readInt(json, "originStartedAtEpoch", origin)) return std::nullopt;
  return origin >= 1 ? origin : started;
}

}  // namespace pm
