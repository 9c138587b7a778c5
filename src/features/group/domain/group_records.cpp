#include "features/group/domain/group_records.h"

#include "core/async/clock.h"
#include "core/utils/json_read.h"

#include <QRegularExpression>

#include <cmath>

namespace pm {

namespace {

QString requiredText(const Json& record, const char* key) {
  const Json* value = json_read::field(record, key);
  if (!value) throw GroupRecordError(QStringLiteral("missing ") + QLatin1String(key));
  auto text = json_read::text(*value);
  if (!text) throw GroupRecordError(QLatin1String(key) + QStringLiteral(" is not a text"));
  return *text;
}

// A number cut toward zero and held to the range of int; none for anything that is not a number.
std::optional<int> wholeInt(const Json& value) {
  auto n = json_read::number(value);
  if (!n || !std::isfinite(*n)) return std::nullopt;
  const double t = std::trunc(*n);
  if (t >= 2147483647.0) return 2147483647;
  if (t <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(t);
}

bool flag(const Json& record, const char* key) { return json_read::boolean(record, key).value_or(false); }

}  // namespace

std::optional<QDateTime> parseIsoInstant(const QString& text) {
  static const QRegularExpression form(QStringLiteral(
      R"(^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}(?::\d{2})?)(?:\.(\d+))?(Z|[+-]\d{2}:?\d{2})?$)"));
  const auto m = form.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const QDate date = QDate::fromString(m.captured(1), Qt::ISODate);
  QTime time = QTime::fromString(m.captured(2), m.captured(2).size() == 5 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  const QString fraction = m.captured(3);
  if (!fraction.isEmpty()) time = time.addMSecs((fraction + QStringLiteral("00")).left(3).toInt());
  const QString zone = m.captured(4);
  if (zone.isEmpty()) {
    QDateTime local(date, time, Qt::LocalTime);
    return local.isValid() ? std::optional<QDateTime>(local) : std::nullopt;
  }
  int offset = 0;
  if (zone != QLatin1String("Z")) {
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char(':'));
    offset = (digits.left(2).toInt() * 60 + digits.mid(2, 2).toInt()) * 60;
    if (zone.startsWith(QLatin1Char('-'))) offset = -offset;
  }
  const QDateTime instant(date, time, Qt::OffsetFromUTC, offset);
  if (!instant.isValid()) return std::nullopt;
  return instant.toLocalTime();
}

QString localIsoText(const QDateTime& moment) { return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

Group Group::fromJson(const Json& record) {
  Group g;
  g.id = requiredText(record, "id");
  g.name = requiredText(record, "name");
  g.createdBy = requiredText(record, "created_by");
  g.inviteCode = requiredText(record, "invite_code");
  return g;
}

GroupMember GroupMember::fromJson(const Json& record) {
  GroupMember m;
  m.id = requiredText(record, "id");
  m.groupId = requiredText(record, "group_id");
  m.userId = requiredText(record, "user_id");
  m.username = json_read::text(record, "username").value_or(m.userId);
  const auto joined = json_read::text(record, "joined_at");
  const auto parsed = joined ? parseIsoInstant(*joined) : std::nullopt;
  m.joinedAt = parsed ? *parsed : appClock().now().toLocalTime();
  m.avatarUrl = json_read::text(record, "avatarUrl").value_or(QString());
  m.isAdmin = flag(record, "is_admin");
  m.excluded = flag(record, "excluded");
  if (const auto since = json_read::text(record, "excluded_since")) m.excludedSince = parseIsoInstant(*since);
  if (const Json* votes = json_read::field(record, "reinstate_votes")) m.reinstateVotes = wholeInt(*votes).value_or(0);
  const auto mood = json_read::text(record, "mood");
  if (mood && !mood->isEmpty()) m.mood = *mood;
  if (const Json* elapsed = json_read::field(record, "session_elapsed_sec")) m.sessionElapsedSec = wholeInt(*elapsed);
  return m;
}

GroupMember GroupMember::copyWith(std::optional<TrackingCategory> newStatus, std::optional<FocusMode> newMode,
                                  std::optional<QString> newMood, std::optional<int> newElapsed) const {
  GroupMember copy = *this;
  if (newStatus) copy.activeStatus = newStatus;
  if (newMode) copy.focusMode = *newMode;
  if (newMood) copy.mood = newMood;
  if (newElapsed) copy.sessionElapsedSec = newElapsed;
  return copy;
}

QString GroupMember::initial() const { return username.isEmpty() ? QStringLiteral("?") : username.left(1).toUpper(); }

GroupRule GroupRule::fromJson(const Json& record) {
  GroupRule r;
  r.id = requiredText(record, "id");
  r.groupId = requiredText(record, "group_id");
  r.category = requiredText(record, "category");
  r.type = requiredText(record, "type");
  r.period = requiredText(record, "period");
  const Json* target = json_read::field(record, "target_value");
  if (!target) throw GroupRecordError(QStringLiteral("missing target_value"));
  const auto value = wholeInt(*target);
  if (!value) throw GroupRecordError(QStringLiteral("target_value is not a number"));
  r.targetValue = *value;
  return r;
}

Json GroupRule::toJson() const {
  Json body = Json::object();
  body["group_id"] = groupId.toStdString();
  body["category"] = category.toStdString();
  body["type"] = type.toStdString();
  body["target_value"] = targetValue;
  body["period"] = period.toStdString();
  return body;
}

std::optional<GroupRuleKind> GroupRuleKindX::fromRule(const GroupRule& rule) {
  const bool day = rule.period == QLatin1String("day");
  if (rule.category == QLatin1String("sleep") && day) return GroupRuleKind::sleepPerDay;
  if (rule.category == QLatin1String("study") && day) return GroupRuleKind::focusPerDay;
  if (rule.category == QLatin1String("sport") && rule.period == QLatin1String("week")) return GroupRuleKind::sportPerWeek;
  if (rule.category == QLatin1String("screen_time") && day) return GroupRuleKind::screenTimePerDay;
  return std::nullopt;
}

TrackingCategory GroupRuleKindX::trackingCategory(GroupRuleKind kind) {
  switch (kind) {
    case GroupRuleKind::focusPerDay: return TrackingCategory::study;
    case GroupRuleKind::screenTimePerDay: return TrackingCategory::screenTime;
    case GroupRuleKind::sleepPerDay: return TrackingCategory::sleep;
    case GroupRuleKind::sportPerWeek: return TrackingCategory::sport;
  }
  return TrackingCategory::study;
}

std::vector<std::pair<GroupRuleKind, GroupRule>> effectiveRules(const std::vector<GroupRule>& rules) {
  std::vector<std::pair<GroupRuleKind, GroupRule>> out;
  for (const GroupRule& rule : rules) {
    const auto kind = GroupRuleKindX::fromRule(rule);
    if (!kind) continue;
    bool seen = false;
    for (const auto& [k, r] : out) seen = seen || k == *kind;
    if (!seen) out.emplace_back(*kind, rule);
  }
  return out;
}

std::vector<qint64> MemberProgress::bucketsFor(GroupRuleKind kind) const {
  switch (kind) {
    case GroupRuleKind::focusPerDay: return {studySecondsByDay.begin(), studySecondsByDay.end()};
    case GroupRuleKind::screenTimePerDay: return {screenTimeSecondsByDay.begin(), screenTimeSecondsByDay.end()};
    case GroupRuleKind::sleepPerDay: {
      std::vector<qint64> out;
      for (int minutes : sleepMinutesByNight) out.push_back(qint64(minutes) * 60);
      return out;
    }
    case GroupRuleKind::sportPerWeek: return {sportSecondsByWeek.begin(), sportSecondsByWeek.end()};
  }
  return {};
}

qint64 MemberProgress::currentValue(GroupRuleKind kind) const {
  switch (kind) {
    case GroupRuleKind::focusPerDay: return studyTodaySeconds;
    case GroupRuleKind::screenTimePerDay: return screenTimeTodaySeconds;
    case GroupRuleKind::sleepPerDay: return qint64(sleepLastNightMinutes) * 60;
    case GroupRuleKind::sportPerWeek: return sportThisWeekSeconds;
  }
  return 0;
}

std::optional<CategoryLevel> MemberProgress::levelFor(TrackingCategory category) const {
  const auto it = xpByCategory.find(category);
  const int xp = it == xpByCategory.end() ? 0 : it->second;
  if (xp <= 0) return std::nullopt;
  return CategoryLevel::fromXp(xp);
}

}  // namespace pm
