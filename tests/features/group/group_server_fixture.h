#pragma once
// A development server with signed-in users, each on a backend client of its own.
#include "features/group/data/group_repository.h"
#include "support/backend_test.h"
#include "support/test_env.h"

namespace pm::test {

struct GroupUser {
  QString id;
  std::shared_ptr<PocketBase> pb;
  std::shared_ptr<GroupRepository> repo;
};

class GroupServerTest : public BackendTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A user with a name (may be empty) signed in on a client of its own.
  GroupUser signIn(const std::string& email, const std::string& name);
  GroupUser guest();
  // A group record put straight on the server, and memberships of it.
  QString putGroup(const QString& id, const GroupUser& creator, const std::string& code);
  QString putMember(const QString& groupId, const QString& userId, bool excluded = false, bool admin = false);
  int count(const std::string& collection,
            const std::function<bool(const devserver::Json&)>& match = {}) const;

  std::vector<std::shared_ptr<PocketBase>> clients;
};

QString q(const std::string& text);
std::string s(const QString& text);

}  // namespace pm::test
