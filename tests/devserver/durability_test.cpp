// Acknowledged writes survive a kill and a full disk; the server started as a user starts it.
#include "devserver_fixture.h"

#include <atomic>
#include <mutex>
#include <set>

namespace pm::devserver::test {
namespace {

struct Account {
  std::string id, token;
};

// A user made in-process on the data folder; its token stays valid for the program started on it later.
Account prepare(const std::filesystem::path& dir) {
  DevServer server(DevServer::Options{.dataDir = dir});
  EXPECT_TRUE(server.start());
  const std::string id = server.createUser("ann@example.com", "pw-123456", "Ann")["id"];
  return Account{id, server.issueToken(id)};
}

std::set<std::string> storedIds(const std::filesystem::path& dir, const std::string& collection) {
  DevServer server(DevServer::Options{.dataDir = dir});
  EXPECT_TRUE(server.start());
  std::set<std::string> ids;
  for (const auto& r : server.records(collection)) ids.insert(r["id"].get<std::string>());
  return ids;
}

TEST(Durability, KillDuringWritesLosesNoAcknowledgedWrite) {
  TempDir dir("kill");
  const Account ann = prepare(dir.path);
  Program p({"--port", "0", "--data", dir.path.string()});
  ASSERT_FALSE(p.url().empty());

  std::mutex mu;
  std::vector<std::string> acknowledged;
  std::atomic<bool> down{false};
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      Api api(p.url());
      for (int i = 0; i < 5000 && !down; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "w%dx%012d", w, i);
        const Reply r = api.post("/api/collections/sessions/records", {{"id", id}, {"user", ann.id}, {"n", i}}, ann.token);
        if (r.status != 200) return;  // the server is gone
        std::lock_guard lk(mu);
        acknowledged.push_back(id);
      }
    });
  }
  eventually([&] {
    std::lock_guard lk(mu);
    return acknowledged.size() >= 200;
  });
  const int status = p.kill9();  // writes are in flight
  down = true;
  for (auto& t : writers) t.join();
  EXPECT_TRUE(WIFSIGNALED(status));
  ASSERT_GE(acknowledged.size(), 200u);

  const auto stored = storedIds(dir.path, "sessions");
  for (const auto& id : acknowledged) EXPECT_TRUE(stored.count(id)) << id;
}

TEST(Durability, FullDiskAnswersErrorsAndLosesNoAcknowledgedWrite) {
  TempDir dir("full");
  const Account ann = prepare(dir.path);
  std::vector<std::string> acknowledged, refused;
  {
    // the data files may grow by about a megabyte more
    std::uintmax_t used = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
      if (e.is_regular_file()) used = std::max(used, e.file_size());
    Program p({"--port", "0", "--data", dir.path.string()}, {.fileSize = static_cast<long long>(used) + 1024 * 1024});
    ASSERT_FALSE(p.url().empty());
    Api api(p.url());
    const std::string filler(8000, 'x');
    for (int i = 0; i < 400 && refused.size() < 5; ++i) {
      char id[32];
      std::snprintf(id, sizeof id, "full%011d", i);
      const Reply r = api.post("/api/collections/sessions/records", {{"id", id}, {"user", ann.id}, {"note", filler}}, ann.token);
      if (r.status == 200) {
        acknowledged.push_back(id);
        continue;
      }
      EXPECT_EQ(r.status, 500) << r.raw;
      EXPECT_EQ(r.body["status"], 500);
      EXPECT_TRUE(r.body["message"].is_string());
      EXPECT_TRUE(r.body["data"].is_object());
      refused.push_back(id);
    }
    ASSERT_FALSE(refused.empty()) << "the file-size limit was never reached";
    ASSERT_FALSE(acknowledged.empty());
    // still serving: health and reads answer, and a refused record is not there
    EXPECT_EQ(api.get("/api/health").status, 200);
    EXPECT_EQ(api.get("/api/collections/sessions/records/" + refused.front(), {}, ann.token).status, 404);
    EXPECT_EQ(api.get("/api/collections/sessions/records", {{"perPage", "1"}}, ann.token).body["totalItems"],
              static_cast<int>(acknowledged.size()));
  }
  const auto stored = storedIds(dir.path, "sessions");
  for (const auto& id : acknowledged) EXPECT_TRUE(stored.count(id)) << id;
  for (const auto& id : refused) EXPECT_FALSE(stored.count(id)) << id;
}

}  // namespace
}  // namespace pm::devserver::test
