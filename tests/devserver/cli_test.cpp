#include "devserver_fixture.h"

#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace pm::devserver::test {
namespace {

TEST(Program, ServesAndKeepsDataWithDataOption) {
  const auto dir = std::filesystem::temp_directory_path() / ("pellmoor-devserver-cli-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::string token;
  {
    Program p({"--port", "0", "--data", dir.string()});
    ASSERT_EQ(p.url().rfind("http://127.0.0.1:", 0), 0u) << p.url();
    Api api(p.url());
    EXPECT_EQ(api.get("/api/health").status, 200);
    // create a user through the sign-in page, the way a developer does by hand
    const Json provider = api.get("/api/collections/users/auth-methods").body["oauth2"]["providers"][0];
    const std::string authUrl = provider["authURL"];
    const auto at = authUrl.find("code_challenge=") + 15;
    const std::string challenge = authUrl.substr(at, authUrl.find('&', at) - at);
    httplib::Client browser(p.url());
    auto submitted = browser.Post("/oauth2/authorize", httplib::Params{{"code_challenge", challenge}, {"code_challenge_method", "S256"},
                                                                      {"response_type", "code"}, {"state", "s"},
                                                                      {"redirect_uri", p.url() + "/api/oauth2-redirect"},
                                                                      {"name", "Ann"}, {"email", "ann@example.com"}});
    ASSERT_TRUE(submitted);
    const std::string location = submitted->get_header_value("Location");
    const Reply auth = api.post("/api/collections/users/auth-with-oauth2",
                                {{"provider", "google"}, {"code", location.substr(location.find("code=") + 5)},
                                 {"codeVerifier", provider["codeVerifier"]}, {"redirectURL", p.url() + "/api/oauth2-redirect"}});
    ASSERT_EQ(auth.status, 200) << auth.raw;
    token = auth.body["token"];
    ASSERT_EQ(api.post("/api/collections/topics/records", {{"id", "topic0000000001"}, {"user", auth.body["record"]["id"]}},
                       auth.body["token"]).status, 200);
    const int status = p.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  {
    Program p({"--port", "0", "--data", dir.string()});
    Api api(p.url());
    ASSERT_EQ(api.get("/api/health").status, 200);
    // the records and the signing secret are kept: the token from before the restart still signs in
    const Reply kept = api.get("/api/collections/topics/records", {}, token);
    ASSERT_EQ(kept.status, 200);
    ASSERT_EQ(kept.body["totalItems"], 1);
    EXPECT_EQ(kept.body["items"][0]["id"], "topic0000000001");
  }
  std::filesystem::remove_all(dir);
}

TEST(Program, RefusesBadArguments) {
  Program p({"--port", "http"});
  EXPECT_TRUE(p.url().empty());
  const int status = p.stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

}  // namespace
}  // namespace pm::devserver::test
