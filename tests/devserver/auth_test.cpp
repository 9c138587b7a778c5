#include "devserver_fixture.h"

#include "crypto_util.h"

namespace pm::devserver::test {
namespace {

class Auth : public DevServerTest {
 protected:
  static Json jwtPayload(const std::string& token) {
    const auto d1 = token.find('.');
    const auto d2 = token.find('.', d1 + 1);
    return Json::parse(*base64UrlDecode(token.substr(d1 + 1, d2 - d1 - 1)));
  }
  static std::string queryValue(const std::string& url, const std::string& key) {
    const auto at = url.find(key + "=");
    if (at == std::string::npos) return {};
    const auto end = url.find('&', at);
    return url.substr(at + key.size() + 1, end == std::string::npos ? std::string::npos : end - at - key.size() - 1);
  }
};

TEST_F(Auth, PasswordSignInGivesAnExpiringToken) {
  server->createUser("ann@example.com", "right-password", "Ann");
  const Reply ok = api->post("/api/collections/users/auth-with-password", {{"identity", "ann@example.com"}, {"password", "right-password"}});
  ASSERT_EQ(ok.status, 200) << ok.raw;
  EXPECT_EQ(ok.body["record"]["email"], "ann@example.com");
  EXPECT_FALSE(ok.body["record"].contains("password"));
  const Json claims = jwtPayload(ok.body["token"]);
  EXPECT_EQ(claims["type"], "auth");
  EXPECT_EQ(claims["id"], ok.body["record"]["id"]);
  EXPECT_EQ(claims["collectionId"], "_pb_users_auth_");
  EXPECT_EQ(claims["refreshable"], true);
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_GT(claims["exp"].get<long long>(), now);

  const Reply wrong = api->post("/api/collections/users/auth-with-password", {{"identity", "ann@example.com"}, {"password", "nope"}});
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.body["message"], "Failed to authenticate.");
  EXPECT_EQ(api->post("/api/collections/users/auth-with-password", {{"identity", "x@example.com"}, {"password", "right-password"}}).status, 400);
}

TEST_F(Auth, RefreshNeedsAValidTokenOfUsers) {
  const auto ann = makeUser("ann@example.com");
  EXPECT_EQ(api->post("/api/collections/users/auth-refresh", Json::object()).status, 401);
  EXPECT_EQ(api->post("/api/collections/users/auth-refresh", Json::object(), server->issueToken(ann.id, std::chrono::seconds(-1))).status, 401);
  const Reply other = api->post("/api/collections/sessions/auth-refresh", Json::object(), ann.token);
  EXPECT_EQ(other.status, 403);
  EXPECT_EQ(other.body["message"], "The request requires auth record from sessions collection.");

  const Reply ok = api->post("/api/collections/users/auth-refresh", Json::object(), ann.token);
  ASSERT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body["record"]["id"], ann.id);
  EXPECT_EQ(jwtPayload(ok.body["token"])["id"], ann.id);

  // a deleted user's token stops working
  ASSERT_EQ(api->del(records("users") + "/" + ann.id, ann.token).status, 204);
  EXPECT_EQ(api->post("/api/collections/users/auth-refresh", Json::object(), ann.token).status, 401);
}

TEST_F(Auth, OAuth2RedirectEventAndExchange) {
  const Reply methods = api->get("/api/collections/users/auth-methods", {{"fields", "mfa,otp,password,oauth2"}});
  ASSERT_EQ(methods.status, 200);
  EXPECT_EQ(methods.body["password"]["enabled"], true);
  const Json provider = methods.body["oauth2"]["providers"][0];
  EXPECT_EQ(provider["name"], "google");
  const std::string authUrl = provider["authURL"];
  ASSERT_TRUE(authUrl.size() > 13 && authUrl.substr(authUrl.size() - 13) == "redirect_uri=");
  EXPECT_EQ(queryValue(authUrl, "code_challenge"), base64UrlEncode(sha256(provider["codeVerifier"].get<std::string>())));

  // the SDK's steps: a one-off realtime client subscribed to @oauth2, its id as the state
  SseReader sse(server->baseUrl());
  const std::string clientId = sse.clientId();
  ASSERT_FALSE(clientId.empty());
  ASSERT_EQ(api->post("/api/realtime", {{"clientId", clientId}, {"subscriptions", {"@oauth2"}}}).status, 204);
  const std::string redirectUrl = server->baseUrl() + "/api/oauth2-redirect";
  std::string browserUrl = authUrl + redirectUrl;
  browserUrl.replace(browserUrl.find("state=") + 6, queryValue(authUrl, "state").size(), clientId);
  const std::string pathAndQuery = browserUrl.substr(server->baseUrl().size());

  httplib::Client browser(server->baseUrl());
  auto page = browser.Get(pathAndQuery);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("name=\"email\""), std::string::npos);

  httplib::Params form{{"code_challenge", queryValue(authUrl, "code_challenge")}, {"code_challenge_method", "S256"},
                       {"response_type", "code"}, {"state", clientId}, {"redirect_uri", redirectUrl},
                       {"name", "Ann <b>"}, {"email", "ann@example.com"}};
  auto submitted = browser.Post("/oauth2/authorize", form);
  ASSERT_TRUE(submitted);
  ASSERT_EQ(submitted->status, 302);
  const std::string location = submitted->get_header_value("Location");
  ASSERT_EQ(location.rfind(redirectUrl + "?state=" + clientId + "&code=", 0), 0u) << location;
  auto redirected = browser.Get(location.substr(server->baseUrl().size()));
  ASSERT_TRUE(redirected);
  EXPECT_EQ(redirected->status, 200);

  const auto event = sse.next("@oauth2");
  ASSERT_TRUE(event);
  EXPECT_EQ(event->id, clientId);
  EXPECT_EQ(event->json()["state"], clientId);
  const std::string code = event->json()["code"];
  EXPECT_EQ(location.substr(location.size() - code.size()), code);

  // the redirect unsubscribed the client: a second redirect finds no subscriber
  EXPECT_EQ(browser.Get(location.substr(server->baseUrl().size()))->status, 400);

  const std::string path = "/api/collections/users/auth-with-oauth2";
  Json exchange{{"provider", "google"}, {"code", code}, {"codeVerifier", "wrong-verifier-wrong-verifier-wrong-verifie"}, {"redirectURL", redirectUrl}};
  const Reply wrongVerifier = api->post(path, exchange);
  EXPECT_EQ(wrongVerifier.status, 400);
  EXPECT_EQ(wrongVerifier.body["message"], "Failed to fetch OAuth2 token.");
  exchange["codeVerifier"] = provider["codeVerifier"];
  exchange["redirectURL"] = "http://127.0.0.1:1/api/oauth2-redirect";
  EXPECT_EQ(api->post(path, exchange).status, 400);
  exchange["redirectURL"] = redirectUrl;

  const Reply ok = api->post(path, exchange);
  ASSERT_EQ(ok.status, 200) << ok.raw;
  EXPECT_EQ(ok.body["meta"]["isNew"], true);
  EXPECT_EQ(ok.body["record"]["email"], "ann@example.com");
  EXPECT_EQ(ok.body["record"]["name"], "Ann <b>");
  EXPECT_EQ(api->post("/api/collections/users/auth-refresh", Json::object(), ok.body["token"]).status, 200);
  EXPECT_EQ(api->post(path, exchange).status, 400);  // a code is used once
}

TEST_F(Auth, OAuth2ReturningUserAndRefusedRedirects) {
  const auto ann = makeUser("ann@example.com");
  const Json provider = api->get("/api/collections/users/auth-methods").body["oauth2"]["providers"][0];
  const std::string authUrl = provider["authURL"];
  const std::string redirectUrl = server->baseUrl() + "/api/oauth2-redirect";
  httplib::Client browser(server->baseUrl());
  auto form = [&](const std::string& redirect) {
    return httplib::Params{{"code_challenge", queryValue(authUrl, "code_challenge")}, {"code_challenge_method", "S256"},
                           {"response_type", "code"}, {"state", "s"}, {"redirect_uri", redirect},
                           {"name", "Ann"}, {"email", "ANN@example.com"}};
  };
  // only this server's own redirect endpoint is accepted
  for (const std::string& bad : std::vector<std::string>{"https://evil.example/api/oauth2-redirect", "http://127.0.0.1:1/api/oauth2-redirect",
                                server->baseUrl() + "/elsewhere"}) {
    EXPECT_EQ(browser.Post("/oauth2/authorize", form(bad))->status, 400) << bad;
  }
  auto submitted = browser.Post("/oauth2/authorize", form(redirectUrl));
  ASSERT_EQ(submitted->status, 302);
  const std::string location = submitted->get_header_value("Location");
  const std::string code = location.substr(location.find("code=") + 5);
  // without a realtime subscriber the redirect is refused
  EXPECT_EQ(browser.Get(location.substr(server->baseUrl().size()))->status, 400);

  const Reply ok = api->post("/api/collections/users/auth-with-oauth2",
                             {{"provider", "google"}, {"code", code}, {"codeVerifier", provider["codeVerifier"]}, {"redirectURL", redirectUrl}});
  ASSERT_EQ(ok.status, 200) << ok.raw;
  EXPECT_EQ(ok.body["meta"]["isNew"], false);
  EXPECT_EQ(ok.body["record"]["id"], ann.id);
}

}  // namespace
}  // namespace pm::devserver::test
