#include "features/group/domain/group_records.h"

#include "core/async/clock.h"
#include "core/utils/json_read.h"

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

std::optional<QDateTime> parseIsoInstant(const QString& raw, bool inLocalTime) {
  // Read by hand: this runs for every session, night and membership of every member shown.
  const QString text = raw.trimmed();
  const qsizetype n = text.size();
  qsizetype i = 0;
  const auto digits = [&](int count) -> int {
    if (i + count > n) return -1;
    int v = 0;
    for (int k = 0; k < count; ++k) {
      const QChar c = text[i + k];
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
      v = v * 10 + (c.unicode() - '0');
    }
    i += count;
    return v;
  };
  const auto expect = [&](char c) {
    if (i >= n || text[i] != QLatin1Char(c)) return false;
    ++i;
    return true;
  };
  const int year = digits(4);
  if (year < 0 || !expect('-')) return std::nullopt;
  const int month = digits(2);
  if (month < 0 || !expect('-')) return std::nullopt;
  const int day = digits(2);
  if (day < 0 || i >= n || (text[i] != QLatin1Char('T') && text[i] != QLatin1Char(' '))) return std::nullopt;
  ++i;
  const int hour = digits(2);
  if (hour < 0 || !expect(':')) return std::nullopt;
  const int minute = digits(2);
  if (minute < 0) return std::nullopt;
  int second = 0;
  if (i < n && text[i] == QLatin1Char(':')) {
    ++i;
    second = digits(2);
    if (second < 0) return std::nullopt;
  }
  int ms = 0;
  if (i < n && text[i] == QLatin1Char('.')) {
    ++i;
    int count = 0;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
      if (count < 3) ms = ms * 10 + (text[i].unicode() - '0');
      ++count;
      ++i;
    }
    if (count == 0) return std::nullopt;
    for (int k = count; k < 3; ++k) ms *= 10;
  }
  const QDate date(year, month, day);
  const QTime time(hour, minute, second, ms);
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  if (i == n) {
    const QDateTime local(date, time, Qt::LocalTime);
    return local.isValid() ? std::optional<QDateTime>(local) : std::nullopt;
  }
  int offset = 0;
  if (text[i] == QLatin1Char('Z')) {
    ++i;
  } else if (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')) {
    const int sign = text[i] == QLatin1Char('-') ? -1 : 1;
    ++i;
    const int oh = digits(2);
    if (oh < 0) return std::nullopt;
    expect(':');
    const int om = digits(2);
    if (om < 0) return std::nullopt;
    offset = sign * (oh * 3600 + om * 60);
  } else {
    return std::nullopt;
  }
  if (i != n) return std::nullopt;
  const QDateTime instant = QDateTime(date, time, Qt::UTC).addSecs(-offset);
  return inLocalTime ? instant.toLocalTime() : instant;
}

QString localIsoText(const QDateTime& moment) {
  return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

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
  if (const Json* votes = json_read::field(record, "reinstate_votes"))
    m.reinstateVotes = wholeInt(*votes).value_or(0);
  const auto mood = json_read::text(record, "mood");
  if (mood && !mood->isEmpty()) m.mood = *mood;
  if (const Json* elapsed = json_read::field(record, "session_elapsed_sec"))
    m.sessionElapsedSec = wholeInt(*elapsed);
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

QString GroupMember::initial() const {
  return username.isEmpty() ? QStringLiteral("?") : username.left(1).toUpper();
}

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
  if (const auto created = json_read::text(record, "created")) r.created = parseIsoInstant(*created);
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
  if (rule.category == QLatin1String("sport") && rule.period == QLatin1String("week"))
    return GroupRuleKind::sportPerWeek;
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
    case GroupRuleKind::screenTimePerDay:
      return {screenTimeSecondsByDay.begin(), screenTimeSecondsByDay.end()};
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
