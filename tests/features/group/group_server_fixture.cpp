#include "group_server_fixture.h"

#include "core/services/pb_ids.h"
#include "core/store/settings_keys.h"

namespace pm::test {

QString q(const std::string& text) { return QString::fromStdString(text); }
std::string s(const QString& text) { return text.toStdString(); }

void GroupServerTest::SetUp() {
  BackendTest::SetUp();
  store::setAppStore(&store);
}

void GroupServerTest::TearDown() {
  drainBackgroundWrites();
  for (auto& pb : clients) pb->realtime().disconnectAll();
  server.dropRealtimeConnections();
  // The unsubscriptions and the replies under way end before their clients go.
  waitForBackendCalls();
  clients.clear();
  store::setAppStore(nullptr);
  BackendTest::TearDown();
}

GroupUser GroupServerTest::signIn(const std::string& email, const std::string& name) {
  const Json user = server.createUser(email, kTestPassword, name);
  const std::string id = user["id"].get<std::string>();
  const std::string token = server.issueToken(id, std::chrono::hours(24 * 365 * 5));
  auto auth = std::make_unique<AuthStore>(AuthStore::serialize(q(token), user));
  auto pb = std::make_shared<PocketBase>(q(server.baseUrl()), std::move(auth));
  clients.push_back(pb);
  return {q(id), pb, std::make_shared<GroupRepository>(pb)};
}

GroupUser GroupServerTest::guest() {
  auto pb = std::make_shared<PocketBase>(q(server.baseUrl()));
  clients.push_back(pb);
  return {QString(), pb, std::make_shared<GroupRepository>(pb)};
}

QString GroupServerTest::putGroup(const QString& id, const GroupUser& creator, const std::string& code) {
  server.putRecord(
      "groups",
      {{"id", s(id)}, {"name", "Group " + s(id)}, {"created_by", s(creator.id)}, {"invite_code", code}});
  putMember(id, creator.id, false, true);
  return id;
}

QString GroupServerTest::putMember(const QString& groupId, const QString& userId, bool excluded, bool admin) {
  const QString id = pbId();
  server.putRecord("group_members", {{"id", s(id)},
                                     {"group_id", s(groupId)},
                                     {"user_id", s(userId)},
                                     {"joined_at", "2026-03-01T10:00:00.000"},
                                     {"excluded", excluded},
                                     {"is_admin", admin}});
  return id;
}

int GroupServerTest::count(const std::string& collection,
                           const std::function<bool(const devserver::Json&)>& match) const {
  int n = 0;
  for (const auto& r : server.records(collection)) n += !match || match(r);
  return n;
}

}  // namespace pm::test
