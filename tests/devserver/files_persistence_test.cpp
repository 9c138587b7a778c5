#include "devserver_fixture.h"

#include <filesystem>
#include <fstream>

namespace pm::devserver::test {
namespace {

// The app keeps one file per record (an avatar); the server's file handling is tried on a schema that adds
// a field of one file and one of many to saved_locations.
class Files : public DevServerTest {
 protected:
  void SetUp() override {
    std::ifstream in(PELLMOOR_SCHEMA_FILE);
    Json schema = Json::parse(in);
    for (auto& c : schema)
      if (c["name"] == "saved_locations") {
        c["fields"].push_back(
            Json{{"name", "photo"}, {"type", "file"}, {"maxSelect", 1}, {"maxSize", 5242880}});
        c["fields"].push_back(
            Json{{"name", "docs"}, {"type", "file"}, {"maxSelect", 99}, {"maxSize", 5242880}});
        c["fields"].push_back(
            Json{{"name", "secret"}, {"type", "file"}, {"maxSelect", 1}, {"protected", true}});
      }
    _schemaFile = std::filesystem::temp_directory_path() /
                  ("pellmoor-files-schema-" + std::to_string(::getpid()) + ".json");
    std::ofstream(_schemaFile) << schema.dump();
    DevServer::Options options;
    options.schemaFile = _schemaFile;
    server = std::make_unique<DevServer>(options);
    ASSERT_TRUE(server->start());
    api = std::make_unique<Api>(server->baseUrl());
  }
  void TearDown() override {
    DevServerTest::TearDown();
    std::filesystem::remove(_schemaFile);
  }

 private:
  std::filesystem::path _schemaFile;
};

TEST_F(Files, AvatarUploadAndDownload) {
  const auto ann = makeUser("ann@example.com");
  const auto bob = makeUser("bob@example.com");
  const std::string png("\x89PNG\r\n\x1a\n\0\1\2", 11);
  const Reply up = api->multipart("PATCH", records("users") + "/" + ann.id,
                                  {{"name", "Annie", "", ""}, {"avatar", png, "My Face.PNG", "application/octet-stream"}}, ann.token);
  ASSERT_EQ(up.status, 200) << up.raw;
  EXPECT_EQ(up.body["name"], "Annie");
  const std::string stored = up.body["avatar"];
  EXPECT_EQ(stored.rfind("my_face_", 0), 0u) << stored;
  EXPECT_EQ(stored.substr(stored.size() - 4), ".png");

  const Reply got = api->get("/api/files/users/" + ann.id + "/" + stored);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.raw, png);
  EXPECT_EQ(api->get("/api/files/users/" + ann.id + "/other.png").status, 404);
  EXPECT_EQ(api->get("/api/files/users/" + bob.id + "/" + stored).status, 404);
  EXPECT_EQ(api->get("/api/files/users/" + ann.id + "/..%2F..%2Fauth.json").status, 404);

  // a new upload replaces the old file; a plain update keeps it
  const Reply again = api->multipart("PATCH", records("users") + "/" + ann.id, {{"avatar", "v2", "b.png", ""}}, ann.token);
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(api->get("/api/files/users/" + ann.id + "/" + stored).status, 404);
  const std::string second = again.body["avatar"];
  ASSERT_EQ(api->patch(records("users") + "/" + ann.id, {{"name", "A"}}, ann.token).status, 200);
  EXPECT_EQ(api->get("/api/files/users/" + ann.id + "/" + second).raw, "v2");
  // a text field that once read as the file's name is no claim on the file
  ASSERT_EQ(api->patch(records("users") + "/" + ann.id, {{"name", second}}, ann.token).status, 200);
  ASSERT_EQ(api->patch(records("users") + "/" + ann.id, {{"name", "Ann"}}, ann.token).status, 200);
  EXPECT_EQ(api->get("/api/files/users/" + ann.id + "/" + second).raw, "v2");

  // another user's record cannot be changed, with or without a file
  EXPECT_EQ(api->multipart("PATCH", records("users") + "/" + ann.id, {{"avatar", "x", "x.png", ""}}, bob.token).status, 404);
}

TEST_F(Files, MultipartCreateKeepsTypesOfJsonPayload) {
  const auto ann = makeUser("ann@example.com");
  const Reply r = api->multipart("POST", records("saved_locations"),
                                 {{"@jsonPayload", Json{{"user", ann.id}, {"lat", 50.5}, {"name", "Library"}}.dump(), "", ""},
                                  {"photo", "jpegbytes", "p.jpg", "image/jpeg"}},
                                 ann.token);
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body["lat"], 50.5);
  EXPECT_EQ(api->get("/api/files/saved_locations/" + r.body["id"].get<std::string>() + "/" + r.body["photo"].get<std::string>()).raw,
            "jpegbytes");
}

TEST_F(Files, ModifiersAppendPrependAndRemoveNamedFiles) {
  const auto ann = makeUser("ann@example.com");
  const Reply made = api->multipart(
      "POST", records("saved_locations"),
      {{"user", ann.id, "", ""}, {"docs", "A", "a.txt", ""}, {"docs", "B", "b.txt", ""}}, ann.token);
  ASSERT_EQ(made.status, 200) << made.raw;
  const std::string id = made.body["id"];
  const std::string path = records("saved_locations") + "/" + id;
  const auto names = [&](const Json& record) {
    std::vector<std::string> out;
    for (const auto& n : record["docs"]) out.push_back(n.get<std::string>());
    return out;
  };
  const auto content = [&](const std::string& name) {
    const Reply r = api->get("/api/files/saved_locations/" + id + "/" + name);
    return r.status == 200 ? r.raw : std::to_string(r.status);
  };
  const std::vector<std::string> first = names(made.body);
  ASSERT_EQ(first.size(), 2u);

  // docs+ appends, keeping the earlier files
  const Reply appended = api->multipart("PATCH", path, {{"docs+", "C", "c.txt", ""}}, ann.token);
  ASSERT_EQ(appended.status, 200) << appended.raw;
  std::vector<std::string> now = names(appended.body);
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(now.begin(), now.begin() + 2), first);
  EXPECT_EQ(content(now[0]) + content(now[1]) + content(now[2]), "ABC");

  // +docs prepends
  const Reply prepended = api->multipart("PATCH", path, {{"+docs", "Z", "z.txt", ""}}, ann.token);
  ASSERT_EQ(prepended.status, 200) << prepended.raw;
  now = names(prepended.body);
  ASSERT_EQ(now.size(), 4u);
  EXPECT_EQ(content(now[0]), "Z");
  EXPECT_EQ(now[1], first[0]);

  // docs- removes the named file, from a form or a JSON body, and deletes it
  const Reply removed = api->multipart("PATCH", path, {{"docs-", first[1], "", ""}}, ann.token);
  ASSERT_EQ(removed.status, 200) << removed.raw;
  EXPECT_EQ(names(removed.body).size(), 3u);
  EXPECT_EQ(content(first[1]), "404");
  ASSERT_EQ(api->patch(path, {{"docs-", Json::array({first[0]})}}, ann.token).status, 200);
  EXPECT_EQ(content(first[0]), "404");
  EXPECT_EQ(names(api->get(path, {}, ann.token).body).size(), 2u);

  // a single file named by a text field goes the same way
  const Reply single = api->multipart("PATCH", path, {{"photo", "P", "p.jpg", ""}}, ann.token);
  ASSERT_EQ(single.status, 200) << single.raw;
  const std::string photo = single.body["photo"];
  const Reply noPhoto = api->multipart("PATCH", path, {{"photo-", photo, "", ""}}, ann.token);
  ASSERT_EQ(noPhoto.status, 200) << noPhoto.raw;
  EXPECT_EQ(noPhoto.body["photo"], "");
  EXPECT_EQ(content(photo), "404");

  // a file sent under docs- is refused and changes nothing
  const Reply refused = api->multipart("PATCH", path, {{"docs-", "X", "x.txt", ""}}, ann.token);
  EXPECT_EQ(refused.status, 400) << refused.raw;
  EXPECT_EQ(names(api->get(path, {}, ann.token).body).size(), 2u);
}

TEST_F(Files, ProtectedFileOpensWithAFileTokenOfAViewer) {
  const auto ann = makeUser("ann@example.com");
  const auto bob = makeUser("bob@example.com");
  const Reply made = api->multipart("POST", records("saved_locations"),
                                    {{"user", ann.id, "", ""}, {"secret", "S", "s.txt", ""}}, ann.token);
  ASSERT_EQ(made.status, 200) << made.raw;
  const std::string url = "/api/files/saved_locations/" + made.body["id"].get<std::string>() + "/" +
                          made.body["secret"].get<std::string>();
  EXPECT_EQ(api->post("/api/files/token", Json::object()).status, 401);
  const std::string annFile = api->post("/api/files/token", Json::object(), ann.token).body["token"];
  const std::string bobFile = api->post("/api/files/token", Json::object(), bob.token).body["token"];
  EXPECT_EQ(api->get(url).status, 404);
  EXPECT_EQ(api->get(url, {{"token", ann.token}}).status, 404);  // an auth token is no file token
  EXPECT_EQ(api->get(url, {{"token", bobFile}}).status, 404);    // bob may not view the record
  const Reply opened = api->get(url, {{"token", annFile}});
  EXPECT_EQ(opened.status, 200);
  EXPECT_EQ(opened.raw, "S");
  // and a file token signs nobody in
  EXPECT_EQ(api->get(records("saved_locations"), {}, annFile).body["totalItems"], 0);
}

TEST(Persistence, RecordsUsersAndFilesSurviveARestart) {
  const auto dir = std::filesystem::temp_directory_path() / ("pellmoor-devserver-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::string userId, avatar;
  {
    DevServer server(DevServer::Options{.dataDir = dir});
    ASSERT_TRUE(server.start());
    Api api(server.baseUrl());
    userId = server.createUser("ann@example.com", "pw-123456", "Ann")["id"];
    const std::string token = server.issueToken(userId);
    ASSERT_EQ(api.post("/api/collections/topics/records", {{"id", "topic0000000001"}, {"user", userId}, {"name", "Maths"}}, token).status, 200);
    ASSERT_EQ(api.post("/api/collections/topics/records", {{"id", "topic0000000002"}, {"user", userId}}, token).status, 200);
    ASSERT_EQ(api.del("/api/collections/topics/records/topic0000000002", token).status, 204);
    avatar = api.multipart("PATCH", "/api/collections/users/records/" + userId, {{"avatar", "img", "a.png", ""}}, token).body["avatar"];
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "data.db"));
  EXPECT_EQ(std::filesystem::status(dir / "data.db").permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(std::filesystem::status(dir / "signing.key").permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
  {
    DevServer server(DevServer::Options{.dataDir = dir});
    ASSERT_TRUE(server.start());
    Api api(server.baseUrl());
    const Reply signIn = api.post("/api/collections/users/auth-with-password", {{"identity", "ann@example.com"}, {"password", "pw-123456"}});
    ASSERT_EQ(signIn.status, 200);
    const Reply list = api.get("/api/collections/topics/records", {}, signIn.body["token"]);
    ASSERT_EQ(list.body["totalItems"], 1);
    EXPECT_EQ(list.body["items"][0]["name"], "Maths");
    EXPECT_EQ(api.get("/api/files/users/" + userId + "/" + avatar).raw, "img");
    // a new id after the restart does not collide with a kept one
    EXPECT_EQ(api.post("/api/collections/topics/records", {{"id", "topic0000000001"}, {"user", userId}}, signIn.body["token"]).status, 400);
  }
  {
    // a database that cannot be read stops the start instead of being overwritten
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "data.db") << "{broken";
    DevServer server(DevServer::Options{.dataDir = dir});
    EXPECT_FALSE(server.start());
    std::ifstream in(dir / "data.db");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "{broken");
  }
  std::filesystem::remove_all(dir);
}

// A data folder as the JSON form wrote it: a file per collection, the secrets in auth.json.
TEST(Persistence, JsonFormFolderIsImportedOnceAndRenamedAside) {
  const auto dir = std::filesystem::temp_directory_path() / ("pellmoor-devserver-import-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "collections");
  const std::string t = "2026-01-05 10:00:00.000Z";
  std::ofstream(dir / "collections" / "users.json")
      << Json::array({Json{{"collectionId", "_pb_users_auth_"}, {"collectionName", "users"}, {"id", "annuser00000001"},
                           {"email", "ann@example.com"}, {"emailVisibility", false}, {"verified", true}, {"name", "Ann"},
                           {"avatar", ""}, {"created", t}, {"updated", t}}}).dump();
  Json topics = Json::array();
  for (int i = 1; i <= 3; ++i)
    topics.push_back(Json{{"collectionName", "topics"}, {"id", "topic000000000" + std::to_string(i)}, {"user", "annuser00000001"},
                          {"name", "T" + std::to_string(i)}, {"created", t}, {"updated", t}});
  std::ofstream(dir / "collections" / "topics.json") << topics.dump();
  std::ofstream(dir / "auth.json") << Json{{"annuser00000001", {{"password", hashPassword("pw-123456")}, {"tokenKey", "k1"}}}}.dump();
  std::ofstream(dir / "collections" / "sessions.json") << "[{\"id\": \"broken";

  auto signInAndList = [](DevServer& server) {
    Api api(server.baseUrl());
    const Reply signIn = api.post("/api/collections/users/auth-with-password", {{"identity", "ann@example.com"}, {"password", "pw-123456"}});
    EXPECT_EQ(signIn.status, 200) << signIn.raw;
    return api.get("/api/collections/topics/records", {{"sort", "@rowid"}}, signIn.body.value("token", ""));
  };
  {
    // a file that cannot be read stops the start; nothing is imported or renamed
    DevServer server(DevServer::Options{.dataDir = dir});
    EXPECT_FALSE(server.start());
    EXPECT_TRUE(std::filesystem::exists(dir / "collections" / "topics.json"));
  }
  std::filesystem::remove(dir / "collections" / "sessions.json");
  for (int run = 0; run < 2; ++run) {
    DevServer server(DevServer::Options{.dataDir = dir});
    ASSERT_TRUE(server.start());
    const Reply list = signInAndList(server);
    ASSERT_EQ(list.body["totalItems"], 3) << "run " << run;  // the second start does not import again
    EXPECT_EQ(list.body["items"][0]["id"], "topic0000000001");
    EXPECT_EQ(list.body["items"][2]["name"], "T3");
    EXPECT_EQ(list.body["items"][0]["created"], t);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "collections"));
  EXPECT_TRUE(std::filesystem::exists(dir / "collections.imported" / "topics.json"));
  EXPECT_TRUE(std::filesystem::exists(dir / "auth.json.imported"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pm::devserver::test
