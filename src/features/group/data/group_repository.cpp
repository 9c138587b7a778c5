#include "features/group/data/group_repository.h"

#include "core/async/clock.h"
#include "core/services/pb_client.h"
#include "core/services/pb_ids.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/utils/json_read.h"
#include "core/utils/log.h"
#include "features/group/data/member_progress_builder.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace pm {

namespace {

using Client = std::shared_ptr<PocketBase>;

const QString kGroups = QStringLiteral("groups");
const QString kMembers = QStringLiteral("group_members");
const QString kRules = QStringLiteral("group_rules");
const QString kStats = QStringLiteral("user_stats");
const QString kTimerState = QStringLiteral("timer_state");
const QString kSessions = QStringLiteral("sessions");
const QString kSleep = QStringLiteral("sleep_records");
const QString kScreen = QStringLiteral("screen_time_daily");
constexpr int kBatch = 500;
// A timer state older than this is a run nobody stopped, not a running one.
constexpr qint64 kStaleAfterSecs = 43'200;

std::string utf8(const QString& text) { return text.toStdString(); }

// A number cut toward zero; 0 when absent or not a number.
qint64 wholeField(const Json& record, const char* key) {
  const Json* value = json_read::field(record, key);
  return value ? json_read::wholeNumber(*value).value_or(0) : 0;
}

bool isAuth(const PocketBase& pb) { return pb.authStore().isValid() && pb.authStore().hasRecord(); }
QString uid(const PocketBase& pb) { return pb.authStore().userId(); }

bool isAbort(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ClientResponseError& e) {
    return e.isAbort() || e.status() == 0;
  } catch (...) {
    return false;
  }
}

void logAll(const char* word, std::exception_ptr error) {
  logLine(QStringLiteral("[group] ") + QLatin1String(word) + QStringLiteral(" error: ") +
          describeException(error));
}
void logQuiet(const char* word, std::exception_ptr error) {
  if (!isAbort(error)) logAll(word, error);
}

QString bind(const PocketBase& pb, const QString& expression, const QVariantMap& params) {
  return pb.filter(expression, params);
}

RequestOptions withFilter(QString filter, QString sort = {}, QString expand = {}) {
  RequestOptions o;
  o.filter = std::move(filter);
  o.sort = std::move(sort);
  o.expand = std::move(expand);
  return o;
}

// The full list; an aborted request is sent once more at once.
Task<std::vector<Json>> fullListRetry(Client pb, QString collection, RequestOptions options) {
  std::exception_ptr failure;
  try {
    co_return co_await pb->collection(collection).getFullList(kBatch, options);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!isAbort(failure)) std::rethrow_exception(failure);
  co_return co_await pb->collection(collection).getFullList(kBatch, options);
}

// Builds each record, skipping (with one log line) those that cannot be built.
template <typename T, typename Build>
std::vector<T> buildEach(const std::vector<Json>& records, const QString& collection, Build build) {
  std::vector<T> out;
  out.reserve(records.size());
  for (const Json& record : records) {
    try {
      out.push_back(build(record));
    } catch (const std::exception& e) {
      logLine(QStringLiteral("[group] skip ") + collection + QLatin1Char(' ') +
              json_read::text(record, "id").value_or(QStringLiteral("(no id)")) + QStringLiteral(": ") +
              QString::fromStdString(e.what()));
    }
  }
  return out;
}

Task<std::vector<Json>> membership(Client pb, QString groupId) {
  const QString filter = bind(*pb, QStringLiteral("group_id = {:gid} && user_id = {:uid}"),
                              {{QStringLiteral("gid"), groupId}, {QStringLiteral("uid"), uid(*pb)}});
  co_return co_await pb->collection(kMembers).getFullList(kBatch, withFilter(filter));
}

Task<> joinGroupById(Client pb, QString groupId, bool asAdmin, QString inviteCode) {
  const auto existing = co_await membership(pb, groupId);
  if (!existing.empty()) co_return;
  Json body = Json::object();
  body["id"] = utf8(pbId());
  body["group_id"] = utf8(groupId);
  body["user_id"] = utf8(uid(*pb));
  body["joined_at"] = utf8(localIsoText(appClock().now()));
  if (asAdmin) body["is_admin"] = true;
  // Checked by the server against the group's own code, never stored.
  if (!inviteCode.isEmpty()) body["invite_code"] = utf8(inviteCode);
  co_await pb->collection(kMembers).create(body);
}

Task<std::optional<Group>> readGroup(Client pb, QString id) {
  std::exception_ptr failure;
  try {
    const Json record = co_await pb->collection(kGroups).getOne(id);
    co_return Group::fromJson(record);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!isAbort(failure))
    logLine(QStringLiteral("[group] skip group ") + id + QStringLiteral(": ") + describeException(failure));
  co_return std::nullopt;
}

Task<std::vector<Group>> fetchMyGroups(Client pb) {
  if (!isAuth(*pb)) co_return std::vector<Group>{};
  std::exception_ptr failure;
  try {
    const QString filter = bind(*pb, QStringLiteral("user_id = {:uid}"), {{QStringLiteral("uid"), uid(*pb)}});
    const auto memberships = co_await fullListRetry(pb, kMembers, withFilter(filter));
    QStringList ids;
    for (const Json& m : memberships) {
      const auto id = json_read::text(m, "group_id");
      if (id && !ids.contains(*id)) ids << *id;
    }
    std::vector<Task<std::optional<Group>>> reads;
    for (const QString& id : ids) reads.push_back(readGroup(pb, id));
    std::vector<Group> groups;
    for (auto& read : reads) {
      if (auto g = co_await std::move(read)) groups.push_back(std::move(*g));
    }
    co_return groups;
  } catch (...) {
    failure = std::current_exception();
  }
  logQuiet("fetchMyGroups", failure);
  co_return std::vector<Group>{};
}

QString displayName(const Json& record, const Json* user) {
  if (user) {
    const QString name = json_read::text(*user, "name").value_or(QString());
    if (!name.isEmpty()) return name;
    const QString email = json_read::text(*user, "email").value_or(QString());
    if (!email.isEmpty()) return email.section(QLatin1Char('@'), 0, 0);
  }
  return json_read::text(record, "user_id").value_or(QString());
}

Task<std::vector<GroupMember>> fetchMembers(Client pb, QString groupId) {
  if (!isAuth(*pb)) co_return std::vector<GroupMember>{};
  std::exception_ptr failure;
  try {
    const QString filter = bind(*pb, QStringLiteral("group_id = {:gid}"), {{QStringLiteral("gid"), groupId}});
    const auto records =
        co_await fullListRetry(pb, kMembers, withFilter(filter, {}, QStringLiteral("user_id")));

    std::map<QString, FocusMode> modes;
    std::exception_ptr statsFailure;
    try {
      const auto stats = co_await fullListRetry(pb, kStats, {});
      for (const Json& s : stats) {
        const auto user = json_read::text(s, "user");
        if (user) modes[*user] = FocusModeX::fromName(json_read::text(s, "study_mode").value_or(QString()));
      }
    } catch (...) {
      statsFailure = std::current_exception();
    }
    if (statsFailure && !isAbort(statsFailure))
      logLine(QStringLiteral("[group] fetchMembers stats error: ") + describeException(statsFailure));

    co_return buildEach<GroupMember>(records, kMembers, [&](const Json& record) {
      const Json* expanded = json_read::object(record, "expand");
      const Json* user = expanded ? json_read::object(*expanded, "user_id") : nullptr;
      Json map = record;
      map["username"] = utf8(displayName(record, user));
      QString avatarUrl;
      if (user) {
        const QString avatar = json_read::text(*user, "avatar").value_or(QString());
        if (!avatar.isEmpty()) avatarUrl = pb->fileUrl(*user, avatar);
      }
      map["avatarUrl"] = utf8(avatarUrl);
      GroupMember member = GroupMember::fromJson(map);
      const auto mode = modes.find(member.userId);
      return mode == modes.end() ? member : member.copyWith(std::nullopt, mode->second);
    });
  } catch (...) {
    failure = std::current_exception();
  }
  logQuiet("fetchMembers", failure);
  co_return std::vector<GroupMember>{};
}

Task<std::vector<GroupMember>> fetchStudyingMembers(Client pb) {
  if (!isAuth(*pb)) co_return std::vector<GroupMember>{};
  std::exception_ptr failure;
  try {
    const QString me = uid(*pb);
    const auto groups = co_await fetchMyGroups(pb);
    if (groups.empty()) co_return std::vector<GroupMember>{};
    std::vector<Task<std::vector<GroupMember>>> reads;
    for (const Group& g : groups) reads.push_back(fetchMembers(pb, g.id));
    std::vector<GroupMember> members;
    QSet<QString> seen{me};
    for (auto& read : reads) {
      for (GroupMember& m : co_await std::move(read)) {
        if (seen.contains(m.userId)) continue;
        seen.insert(m.userId);
        members.push_back(std::move(m));
      }
    }
    if (members.empty()) co_return std::vector<GroupMember>{};

    const QString filter = bind(*pb, QStringLiteral("status = {:status}"),
                                {{QStringLiteral("status"), QStringLiteral("running")}});
    const auto states = co_await fullListRetry(pb, kTimerState, withFilter(filter));
    const qint64 now = appClock().nowSecs();
    std::map<QString, std::pair<int, QString>> running;  // user -> (elapsed, mood)
    for (const Json& s : states) {
      const auto user = json_read::text(s, "user");
      if (!user) continue;
      const qint64 published = wholeField(s, "published_at_epoch");
      if (now - published > kStaleAfterSecs) continue;
      const qint64 own = std::clamp<qint64>(wholeField(s, "elapsed_seconds"), 0, kStaleAfterSecs);
      const qint64 elapsed = std::clamp<qint64>(now - published, 0, 86'400) + own;
      running[*user] = {static_cast<int>(elapsed), json_read::text(s, "mood").value_or(QString())};
    }
    std::vector<GroupMember> studying;
    for (const GroupMember& m : members) {
      const auto it = running.find(m.userId);
      if (it == running.end()) continue;
      const QString& mood = it->second.second;
      studying.push_back(m.copyWith(TrackingCategory::study, std::nullopt,
                                    mood.isEmpty() ? std::nullopt : std::optional<QString>(mood),
                                    it->second.first));
    }
    co_return studying;
  } catch (...) {
    failure = std::current_exception();
  }
  logQuiet("fetchStudyingMembers", failure);
  co_return std::vector<GroupMember>{};
}

Task<std::vector<GroupRule>> fetchRules(Client pb, QString groupId) {
  if (!isAuth(*pb)) co_return std::vector<GroupRule>{};
  std::exception_ptr failure;
  try {
    const QString filter = bind(*pb, QStringLiteral("group_id = {:gid}"), {{QStringLiteral("gid"), groupId}});
    const auto records = co_await fullListRetry(pb, kRules, withFilter(filter));
    co_return buildEach<GroupRule>(records, kRules, [](const Json& r) { return GroupRule::fromJson(r); });
  } catch (...) {
    failure = std::current_exception();
  }
  logQuiet("fetchRules", failure);
  co_return std::vector<GroupRule>{};
}

// Awaits one of the progress reads; a failure is logged with its own line and leaves the list empty.
Task<std::vector<Json>> progressList(Task<std::vector<Json>> read, const char* what) {
  std::exception_ptr failure;
  try {
    co_return co_await std::move(read);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!isAbort(failure))
    logLine(QStringLiteral("[group] ") + QLatin1String(what) + QStringLiteral(" error: ") +
            describeException(failure));
  co_return std::vector<Json>{};
}

Task<MemberProgress> fetchMemberProgress(Client pb, GroupMember member) {
  const QString u = member.userId;
  MemberProgressBuilder builder(std::move(member), appClock().now());
  const QVariantMap user{{QStringLiteral("u"), u}};
  auto withUser = [&](const QString& rest, QVariantMap params) {
    params.insert(QStringLiteral("u"), u);
    return bind(*pb, QStringLiteral("user = {:u}") + rest, params);
  };
  const QString studyFilter = withUser(
      QStringLiteral(
          " && completed = true && started_at >= {:since} && category != \"sport\" && mode !~ \"sport:\""),
      {{QStringLiteral("since"), builder.studySinceUtc()}});
  const QString sleepFilter =
      withUser(QStringLiteral(" && date >= {:since}"), {{QStringLiteral("since"), builder.sinceDateKey()}});
  const QString sportFilter = withUser(
      QStringLiteral(
          " && completed = true && started_at >= {:since} && (category = \"sport\" || mode ~ \"sport:\")"),
      {{QStringLiteral("since"), builder.sportSinceUtc()}});
  const QString statsFilter = withUser(QString(), {});
  const QString screenFilter =
      withUser(QStringLiteral(" && date >= {:since}"), {{QStringLiteral("since"), builder.sinceDateKey()}});

  // All five start now; they are awaited in the order their figures need.
  auto study = progressList(fullListRetry(pb, kSessions, withFilter(studyFilter)), "study progress");
  auto sleep = progressList(fullListRetry(pb, kSleep, withFilter(sleepFilter, QStringLiteral("-date"))),
                            "sleep progress");
  auto sport = progressList(fullListRetry(pb, kSessions, withFilter(sportFilter)), "sport progress");
  auto stats = progressList(fullListRetry(pb, kStats, withFilter(statsFilter)), "user_stats");
  auto screen = progressList(fullListRetry(pb, kScreen, withFilter(screenFilter)), "screen-time progress");

  builder.applyStats(co_await std::move(stats));
  builder.addStudySessions(co_await std::move(study));
  builder.addSleepRecords(co_await std::move(sleep));
  builder.addSportSessions(co_await std::move(sport));
  builder.addScreenTime(co_await std::move(screen));
  co_return builder.result();
}

Task<std::vector<MemberProgress>> progressOfAll(Client pb, std::vector<GroupMember> members) {
  std::vector<Task<MemberProgress>> reads;
  for (const GroupMember& m : members) reads.push_back(fetchMemberProgress(pb, m));
  std::vector<MemberProgress> out;
  for (auto& read : reads) out.push_back(co_await std::move(read));
  co_return out;
}

Task<GroupGlimpse> fetchGroupGlimpse(Client pb, QString groupId) {
  if (!isAuth(*pb)) co_return GroupGlimpse{};
  std::exception_ptr failure;
  try {
    const auto members = co_await fetchMembers(pb, groupId);
    if (members.empty()) co_return GroupGlimpse{};
    const auto rules = co_await fetchRules(pb, groupId);
    if (rules.empty()) co_return GroupGlimpse{static_cast<int>(members.size()), {}, {}};
    const auto progress = co_await progressOfAll(pb, members);
    co_return GroupGlimpse::from(static_cast<int>(members.size()), progress, rules);
  } catch (...) {
    failure = std::current_exception();
  }
  logQuiet("fetchGroupGlimpse", failure);
  co_return GroupGlimpse{};
}

Task<GroupLevelsInfo> fetchGroupLevelsInfo(Client pb) {
  if (!isAuth(*pb)) co_return GroupLevelsInfo{};
  std::exception_ptr failure;
  try {
    const auto groups = co_await fetchMyGroups(pb);
    if (groups.empty()) co_return GroupLevelsInfo{};
    std::vector<Task<std::vector<GroupMember>>> reads;
    for (const Group& g : groups) reads.push_back(fetchMembers(pb, g.id));
    GroupLevelsInfo info;
    QSet<QString> everyone;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      QSet<QString> members, excluded;
      for (const GroupMember& m : co_await std::move(reads[i])) {
        members.insert(m.userId);
        if (m.excluded) excluded.insert(m.userId);
      }
      everyone.unite(members);
      info.membersByGroup[groups[i].id] = members;
      info.excludedByGroup[groups[i].id] = excluded;
    }
    std::map<QString, qint64> points;
    if (!everyone.isEmpty()) {
      for (const Json& s : co_await fullListRetry(pb, kStats, {})) {
        const auto user = json_read::text(s, "user");
        if (!user || !everyone.contains(*user)) continue;
        qint64 sum = 0;
        for (const char* key : {"study_xp", "sleep_xp", "sport_xp", "screen_time_xp"}) {
          const auto n = json_read::number(s, key);
          if (n && std::isfinite(*n)) sum += static_cast<qint64>(std::clamp(std::round(*n), -1e12, 1e12));
        }
        points[*user] = sum;
      }
    }
    for (const Group& g : groups) {
      qint64 total = 0;
      if (g.id != kPublicGroupId) {
        for (const QString& m : info.membersByGroup[g.id]) {
          const auto it = points.find(m);
          if (it != points.end()) total += it->second;
        }
      }
      info.levelByGroup.emplace_back(
          g.id, CategoryLevel::fromXp(static_cast<int>(std::clamp<qint64>(total, 0, 2147483647))));
    }
    co_return info;
  } catch (...) {
    failure = std::current_exception();
  }
  logQuiet("fetchGroupLevelsInfo", failure);
  co_return GroupLevelsInfo{};
}

}  // namespace

GroupRepository::GroupRepository(std::shared_ptr<PocketBase> client) : _client(std::move(client)) {}

Task<bool> GroupRepository::amMember(QString groupId) const {
  auto run = [](Client pb, QString id) -> Task<bool> {
    if (!isAuth(*pb)) co_return false;
    std::exception_ptr failure;
    try {
      co_return !(co_await membership(pb, id)).empty();
    } catch (...) {
      failure = std::current_exception();
    }
    logQuiet("amMember", failure);
    co_return false;
  };
  return run(_client, std::move(groupId));
}

Task<std::optional<Group>> GroupRepository::findByCode(QString code) const {
  auto run = [](Client pb, QString raw) -> Task<std::optional<Group>> {
    if (!isAuth(*pb)) co_return std::nullopt;
    const auto code = normalizedInviteCode(raw);
    if (!code) co_return std::nullopt;
    std::exception_ptr failure;
    try {
      const QString filter =
          bind(*pb, QStringLiteral("invite_code = {:code}"), {{QStringLiteral("code"), *code}});
      const ResultList page = co_await pb->collection(kGroups).getList(1, 1, withFilter(filter));
      if (page.items.empty()) co_return std::nullopt;
      co_return Group::fromJson(page.items.front());
    } catch (...) {
      failure = std::current_exception();
    }
    logQuiet("findByCode", failure);
    co_return std::nullopt;
  };
  return run(_client, std::move(code));
}

Task<std::vector<Group>> GroupRepository::fetchMyGroups() const { return pm::fetchMyGroups(_client); }

Task<std::vector<GroupMember>> GroupRepository::fetchMembers(QString groupId) const {
  return pm::fetchMembers(_client, std::move(groupId));
}

Task<std::vector<GroupMember>> GroupRepository::fetchStudyingMembers() const {
  return pm::fetchStudyingMembers(_client);
}

Task<std::vector<GroupRule>> GroupRepository::fetchRules(QString groupId) const {
  return pm::fetchRules(_client, std::move(groupId));
}

Task<> GroupRepository::upsertRule(GroupRule rule) const {
  auto run = [](Client pb, GroupRule rule) -> Task<> {
    if (!isAuth(*pb)) co_return;
    std::exception_ptr failure;
    try {
      const QString filter =
          bind(*pb, QStringLiteral("group_id = {:gid} && category = {:cat} && period = {:period}"),
               {{QStringLiteral("gid"), rule.groupId},
                {QStringLiteral("cat"), rule.category},
                {QStringLiteral("period"), rule.period}});
      const auto existing = co_await pb->collection(kRules).getFullList(kBatch, withFilter(filter));
      const QString existingId =
          existing.empty() ? QString() : json_read::text(existing.front(), "id").value_or(QString());
      if (!existingId.isEmpty()) {
        Json body = Json::object();
        body["target_value"] = rule.targetValue;
        co_await pb->collection(kRules).update(existingId, body);
      } else {
        Json body = rule.toJson();
        body["id"] = utf8(pbId());
        co_await pb->collection(kRules).create(body);
      }
      co_return;
    } catch (...) {
      failure = std::current_exception();
    }
    logQuiet("upsertRule", failure);
    std::rethrow_exception(failure);
  };
  return run(_client, std::move(rule));
}

Task<> GroupRepository::deleteRule(QString ruleId) const {
  auto run = [](Client pb, QString id) -> Task<> {
    if (!isAuth(*pb)) co_return;
    std::exception_ptr failure;
    try {
      co_await pb->collection(kRules).remove(id);
      co_return;
    } catch (...) {
      failure = std::current_exception();
    }
    if (responseStatus(failure) == 404) co_return;
    logAll("deleteRule", failure);
    std::rethrow_exception(failure);
  };
  return run(_client, std::move(ruleId));
}

Task<MemberProgress> GroupRepository::fetchMemberProgress(GroupMember member) const {
  return pm::fetchMemberProgress(_client, std::move(member));
}

Task<GroupGlimpse> GroupRepository::fetchGroupGlimpse(QString groupId) const {
  return pm::fetchGroupGlimpse(_client, std::move(groupId));
}

Task<GroupLevelsInfo> GroupRepository::fetchGroupLevelsInfo() const {
  return pm::fetchGroupLevelsInfo(_client);
}

Task<Group> GroupRepository::createGroup(QString name) const {
  auto run = [](Client pb, QString name) -> Task<Group> {
    const QString me = uid(*pb);
    if (me.isEmpty()) throw Error(QStringLiteral("Not authenticated"));
    Json body = Json::object();
    body["id"] = utf8(pbId());
    body["name"] = utf8(name);
    body["created_by"] = utf8(me);
    body["invite_code"] = utf8(generateInviteCode());
    const Json created = co_await pb->collection(kGroups).create(body);
    const Group group = Group::fromJson(created);
    std::exception_ptr failure;
    try {
      co_await joinGroupById(pb, group.id, true, QString());
      co_return group;
    } catch (...) {
      failure = std::current_exception();
    }
    // A group nobody belongs to helps no one: take it back, as far as the server lets us.
    try {
      co_await pb->collection(kGroups).remove(group.id);
    } catch (...) {
      logLine(QStringLiteral("[group] createGroup cleanup error: ") +
              describeException(std::current_exception()));
    }
    std::rethrow_exception(failure);
  };
  return run(_client, std::move(name));
}

Task<bool> GroupRepository::joinById(QString groupId, QString inviteCode) const {
  auto run = [](Client pb, QString id, QString code) -> Task<bool> {
    if (!isAuth(*pb)) co_return false;
    std::exception_ptr failure;
    try {
      co_await joinGroupById(pb, id, false, code);
      co_return true;
    } catch (...) {
      failure = std::current_exception();
    }
    logAll("joinById", failure);
    co_return false;
  };
  return run(_client, std::move(groupId), std::move(inviteCode));
}

Task<> GroupRepository::joinPublicGroup() const {
  auto run = [](Client pb) -> Task<> {
    if (!isAuth(*pb)) co_return;
    std::exception_ptr failure;
    try {
      co_await joinGroupById(pb, kPublicGroupId, false, QString());
      co_return;
    } catch (...) {
      failure = std::current_exception();
    }
    logQuiet("joinPublicGroup", failure);
  };
  return run(_client);
}

Task<> GroupRepository::leaveGroup(QString groupId) const {
  auto run = [](Client pb, QString id) -> Task<> {
    if (!isAuth(*pb)) co_return;
    const QString me = uid(*pb);
    std::exception_ptr failure;
    try {
      // Read before leaving: once my membership is gone the server no longer shows me the others.
      const QString filter = bind(*pb, QStringLiteral("group_id = {:gid}"), {{QStringLiteral("gid"), id}});
      const auto before = co_await pb->collection(kMembers).getFullList(kBatch, withFilter(filter));
      const bool alone = !before.empty() && std::all_of(before.begin(), before.end(), [&](const Json& m) {
        return json_read::text(m, "user_id").value_or(QString()) == me;
      });
      for (const Json& m : co_await membership(pb, id)) {
        co_await pb->collection(kMembers).remove(json_read::text(m, "id").value_or(QString()));
      }
      if (id != kPublicGroupId && alone) {
        std::exception_ptr removeFailure;
        try {
          co_await pb->collection(kGroups).remove(id);
        } catch (...) {
          removeFailure = std::current_exception();
        }
        // The server may have taken the empty group away already.
        if (removeFailure && responseStatus(removeFailure) != 404) std::rethrow_exception(removeFailure);
      }
      co_return;
    } catch (...) {
      failure = std::current_exception();
    }
    logAll("leaveGroup", failure);
    std::rethrow_exception(failure);
  };
  return run(_client, std::move(groupId));
}

Task<> GroupRepository::deleteGroup(QString groupId) const {
  auto run = [](Client pb, QString id) -> Task<> {
    if (!isAuth(*pb)) co_return;
    co_await pb->collection(kGroups).remove(id);
  };
  return run(_client, std::move(groupId));
}

Task<> GroupRepository::removeMember(QString membershipId) const {
  auto run = [](Client pb, QString id) -> Task<> {
    if (!isAuth(*pb)) throw Error(QStringLiteral("Not authenticated"));
    co_await pb->collection(kMembers).remove(id);
  };
  return run(_client, std::move(membershipId));
}

Task<> GroupRepository::setMemberAdmin(QString membershipId, bool value) const {
  auto run = [](Client pb, QString id, bool value) -> Task<> {
    if (!isAuth(*pb)) throw Error(QStringLiteral("Not authenticated"));
    Json body = Json::object();
    body["is_admin"] = value;
    co_await pb->collection(kMembers).update(id, body);
  };
  return run(_client, std::move(membershipId), value);
}

namespace {
Task<> updateMembership(Client pb, QString id, Json body, const char* word) {
  if (!isAuth(*pb)) co_return;
  std::exception_ptr failure;
  try {
    co_await pb->collection(kMembers).update(id, body);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  logAll(word, failure);
}
}  // namespace

Task<> GroupRepository::excludeMember(QString membershipId) const {
  Json body = Json::object();
  body["excluded"] = true;
  body["excluded_since"] = utf8(localIsoText(appClock().now()));
  body["reinstate_votes"] = 0;
  return updateMembership(_client, std::move(membershipId), std::move(body), "excludeMember");
}

Task<> GroupRepository::reinstateMember(QString membershipId) const {
  Json body = Json::object();
  body["excluded"] = false;
  body["excluded_since"] = nullptr;
  body["reinstate_votes"] = 0;
  return updateMembership(_client, std::move(membershipId), std::move(body), "reinstateMember");
}

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<GroupRepository>);
const Provider<std::shared_ptr<GroupRepository>> groupRepositoryProvider{
    [](Ref& ref) { return std::make_shared<GroupRepository>(ref.watch(pbClientProvider)); },
    {.name = "groupRepositoryProvider", .autoDispose = true}};

}  // namespace pm
