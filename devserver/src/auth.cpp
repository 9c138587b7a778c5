#include "server_impl.h"

#include "collections.h"
#include <set>

namespace pm::devserver {

namespace {
constexpr auto kOAuthCodeLifetime = std::chrono::minutes(10);
}  // namespace

std::string DevServer::Impl::makeToken(const std::string& uid, std::chrono::seconds validity,
                                       const char* type) const {
  const auto secret = store.secret(uid);
  const std::string tokenKey = secret ? secret->tokenKey : std::string();
  const auto exp = std::chrono::duration_cast<std::chrono::seconds>(
                       (std::chrono::system_clock::now() + validity).time_since_epoch())
                       .count();
  const std::string header = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
  Json payload{{"collectionId", kUsersId}, {"exp", exp}, {"id", uid}, {"refreshable", true}, {"type", type}};
  if (std::string_view(type) != "auth") payload.erase("refreshable");
  const std::string body = header + "." + base64UrlEncode(dumpJson(payload));
  return body + "." + base64UrlEncode(hmacSha256(jwtSecret + tokenKey, body));
}

// The user id of a valid token; anything else is a guest.
std::optional<std::string> DevServer::Impl::verifyToken(Store& db, std::string token, const char* type) {
  if (token.rfind("Bearer ", 0) == 0) token = token.substr(7);
  // Kept apart by type: a file token is never an auth token.
  const std::string cacheKey = std::string(type) + ":" + token;
  const auto nowSecs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A token checked before is not checked again (a hash and two lookups on every request); a deleted user's
  // tokens leave the cache with it.
  {
    std::lock_guard lk(tokenMu);
    if (auto cached = verifiedTokens.find(cacheKey); cached != verifiedTokens.end()) {
      if (cached->second.second > static_cast<double>(nowSecs)) return cached->second.first;
      verifiedTokens.erase(cached);
      return std::nullopt;
    }
  }
  const auto d1 = token.find('.');
  const auto d2 = d1 == std::string::npos ? std::string::npos : token.find('.', d1 + 1);
  if (d2 == std::string::npos) return std::nullopt;
  const auto payloadText = base64UrlDecode(std::string_view(token).substr(d1 + 1, d2 - d1 - 1));
  if (!payloadText) return std::nullopt;
  const Json payload = parseJsonCapped(*payloadText);
  if (!payload.is_object() || textAt(payload, "type") != type || !payload.contains("id") ||
      !payload["id"].is_string() || !payload.contains("exp") || !payload["exp"].is_number())
    return std::nullopt;
  const std::string uid = payload["id"].get<std::string>();
  const auto sec = db.secret(uid);
  if (!sec || !db.exists(kUsers, uid)) return std::nullopt;
  const std::string expected = base64UrlEncode(hmacSha256(jwtSecret + sec->tokenKey, token.substr(0, d2)));
  if (!constantTimeEquals(expected, token.substr(d2 + 1))) return std::nullopt;
  const double exp = payload["exp"].get<double>();
  if (exp <= static_cast<double>(nowSecs)) return std::nullopt;
  if (textAt(payload, "collectionId") != kUsersId) return std::nullopt;
  std::lock_guard lk(tokenMu);
  if (verifiedTokens.size() >= 10000) verifiedTokens.clear();
  verifiedTokens.emplace(cacheKey, std::make_pair(uid, exp));
  return uid;
}

std::optional<std::string> DevServer::Impl::authOf(const Request& req) { return authOf(store, req); }

std::optional<std::string> DevServer::Impl::authOf(Store& db, const Request& req) {
  const std::string h = req.get_header_value("Authorization");
  if (h.empty()) return std::nullopt;
  return verifyToken(db, h);
}

std::string DevServer::Impl::origin(const Request& req) const {
  const std::string host = req.get_header_value("Host");
  const bool sane = !host.empty() && host.size() < 200 &&
                    std::all_of(host.begin(), host.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '-' || c == '[' || c == ']'; });
  return "http://" + (sane ? host : "127.0.0.1:" + std::to_string(boundPort.load()));
}

// Only this server's own redirect endpoint is a registered redirect address.
bool DevServer::Impl::allowedRedirect(const Request& req, const std::string& uri) const {
  const std::string prefix = "http://";
  const std::string suffix = "/api/oauth2-redirect";
  if (uri.rfind(prefix, 0) != 0 || uri.size() <= prefix.size() + suffix.size() ||
      uri.compare(uri.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string hostPort = uri.substr(prefix.size(), uri.size() - prefix.size() - suffix.size());
  std::string port(1, ':');
  port += std::to_string(boundPort.load());
  for (const std::string_view host : {"127.0.0.1", "localhost", "[::1]"})
    if (hostPort.size() == host.size() + port.size() && hostPort.compare(0, host.size(), host) == 0 &&
        hostPort.compare(host.size(), port.size(), port) == 0)
      return true;
  return hostPort == req.get_header_value("Host");
}

void DevServer::Impl::signInPage(Response& res, int status, const std::string& message, const httplib::Params& p) {
  auto param = [&](const char* k) {
    auto it = p.find(k);
    return it == p.end() ? std::string() : it->second;
  };
  std::string html =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>Sign in (development)</title></head>"
      "<body style=\"font-family:sans-serif;max-width:420px;margin:40px auto\">"
      "<h2>Sign in with Google (development server)</h2>";
  if (!message.empty()) html += "<p style=\"color:#b00\">" + htmlEscape(message) + "</p>";
  if (status == 200 || status == 422) {
    html += "<form method=\"post\" action=\"/oauth2/authorize\">";
    for (const char* k : {"client_id", "code_challenge", "code_challenge_method", "response_type", "scope", "state", "redirect_uri"})
      html += "<input type=\"hidden\" name=\"" + std::string(k) + "\" value=\"" + htmlEscape(param(k)) + "\">";
    html += "<p><label>Name<br><input name=\"name\" value=\"" + htmlEscape(param("name")) + "\"></label></p>"
            "<p><label>E-mail<br><input name=\"email\" type=\"email\" value=\"" + htmlEscape(param("email")) +
            "\"></label></p><p><button type=\"submit\">Continue</button></p></form>";
  }
  html += "</body></html>";
  res.status = status == 422 ? 400 : status;
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
  res.set_content(html, "text/html; charset=utf-8");
}

std::string DevServer::Impl::checkAuthorizeParams(const Request& req, const httplib::Params& p) const {
  auto param = [&](const char* k) {
    auto it = p.find(k);
    return it == p.end() ? std::string() : it->second;
  };
  if (param("response_type") != "code") return "Unsupported response_type.";
  if (param("code_challenge_method") != "S256") return "Only the S256 code challenge method is supported.";
  const std::string ch = param("code_challenge");
  if (ch.size() < 43 || ch.size() > 128 || !base64UrlDecode(ch)) return "Missing or invalid code_challenge.";
  if (param("state").empty() || param("state").size() > 255) return "Missing state.";
  if (!allowedRedirect(req, param("redirect_uri"))) return "The redirect_uri is not registered with this server.";
  return {};
}

void DevServer::Impl::handleAuthorize(const Request& req, Response& res) {
  const httplib::Params& p = req.params;
  const std::string problem = checkAuthorizeParams(req, p);
  if (!problem.empty()) return signInPage(res, 400, problem, p);
  if (req.method == "GET") return signInPage(res, 200, {}, p);
  const std::string email = req.get_param_value("email");
  const std::string name = req.get_param_value("name");
  const bool emailOk = !email.empty() && email.size() <= 254 && email.find('@') != std::string::npos &&
                       std::none_of(email.begin(), email.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
  if (!emailOk) return signInPage(res, 422, "Enter a valid e-mail address.", p);
  if (name.size() > 100) return signInPage(res, 422, "The name is too long.", p);
  const std::string code = randomString(40, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  {
    std::lock_guard lk(mu);
    for (auto it = codes.begin(); it != codes.end();) it = it->second.expires < Clock::now() ? codes.erase(it) : std::next(it);
    codes[code] = PendingCode{req.get_param_value("code_challenge"), req.get_param_value("redirect_uri"), name, email,
                              Clock::now() + kOAuthCodeLifetime};
  }
  const std::string redirect = req.get_param_value("redirect_uri");
  res.set_redirect(redirect + (redirect.find('?') == std::string::npos ? "?" : "&") + "state=" +
                       urlEncode(req.get_param_value("state")) + "&code=" + code,
                   302);
}

Json DevServer::Impl::authResponse(const std::string& uid, const Request& req) {
  Collection& users = collections[kUsers];
  const Json rec = store.get(kUsers, uid).value_or(Json{{"id", uid}});
  const Json shown = present(users, rec, uid, parseExpand(req.get_param_value("expand")));
  return Json{{"token", makeToken(uid, std::chrono::hours(24 * 5))}, {"record", shown}};
}

std::optional<Json> DevServer::Impl::newUser(const std::string& email, const std::string& name, const std::string& password,
                                             const Json& extra) {
  Collection& users = collections[kUsers];
  const std::string id = newId(users);
  const std::string t = now();
  Json rec{{"collectionId", users.id}, {"collectionName", users.name}, {"id", id},     {"email", email},
           {"emailVisibility", false}, {"verified", true},         {"name", name}, {"avatar", ""},
           {"created", t},             {"updated", t}};
  static const std::set<std::string> reserved = {"id", "collectionId", "collectionName", "email", "password", "passwordConfirm",
                                                 "verified", "tokenKey", "created", "updated", "expand"};
  for (auto f = extra.begin(); f != extra.end(); ++f)
    if (!reserved.count(f.key()) && validFieldName(f.key())) rec[f.key()] = f.value();
  Transaction tx(store);
  if (!tx.ok() || !store.insert(kUsers, rec) || !store.putSecret(id, Store::Secret{hashPassword(password), randomString(50, kIdAlphabet)}) ||
      !tx.commit())
    return std::nullopt;
  broadcast(users, "create", rec);
  return rec;
}

std::optional<Json> DevServer::Impl::userByEmail(const std::string& email) {
  auto lower = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string want = lower(email);
  for (auto& row : store.rows(kUsers))
    if (lower(textAt(row.rec, "email")) == want) return std::move(row.rec);
  return std::nullopt;
}

void DevServer::Impl::handleAuthWithPassword(const Request& req, Response& res, Collection& c, const Json& body) {
  if (c.name != kUsers) return sendError(res, 400, "Unsupported collection type.");
  Json errors = Json::object();
  const std::string identity = body.contains("identity") && body["identity"].is_string() ? body["identity"].get<std::string>() : "";
  const std::string password = body.contains("password") && body["password"].is_string() ? body["password"].get<std::string>() : "";
  if (identity.empty()) errors["identity"] = fieldError("validation_required", "Cannot be blank.");
  if (password.empty()) errors["password"] = fieldError("validation_required", "Cannot be blank.");
  if (!errors.empty()) return sendError(res, 400, "Failed to authenticate.", errors);
  std::unique_lock lk(mu);
  const auto user = userByEmail(identity);
  if (!user) return sendError(res, 400, "Failed to authenticate.");
  const std::string uid = textAt(*user, "id");
  const auto sec = store.secret(uid);
  if (!sec) return sendError(res, 400, "Failed to authenticate.");
  // The slow hash runs without the lock, so one sign-in does not hold up every other request.
  lk.unlock();
  const bool ok = verifyPassword(password, sec->passwordHash);
  lk.lock();
  if (!ok || !userExists(uid)) return sendError(res, 400, "Failed to authenticate.");
  sendJson(res, 200, authResponse(uid, req));
}

void DevServer::Impl::handleAuthRefresh(const Request& req, Response& res, Collection& c) {
  std::lock_guard lk(mu);
  const auto uid = authOf(req);
  if (!uid) return sendError(res, 401, "The request requires valid record authorization token.");
  if (c.name != kUsers) return sendError(res, 403, "The request requires auth record from " + c.name + " collection.");
  sendJson(res, 200, authResponse(*uid, req));
}

void DevServer::Impl::handleAuthMethods(const Request& req, Response& res, Collection& c) {
  if (c.name != kUsers) return sendError(res, 400, "Unsupported collection type.");
  const std::string state = randomString(30, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  const std::string verifier = randomString(43, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  const std::string challenge = base64UrlEncode(sha256(verifier));
  const std::string authUrl = origin(req) + "/oauth2/authorize?client_id=pellmoor-devserver&code_challenge=" + challenge +
                              "&code_challenge_method=S256&response_type=code&scope=openid+email+profile&state=" + state +
                              "&redirect_uri=";
  Json body{{"password", {{"enabled", true}, {"identityFields", Json::array({"email"})}}},
            {"oauth2",
             {{"enabled", true},
              {"providers", Json::array({Json{{"name", "google"},
                                              {"displayName", "Google"},
                                              {"state", state},
                                              {"authURL", authUrl},
                                              {"codeVerifier", verifier},
                                              {"codeChallenge", challenge},
                                              {"codeChallengeMethod", "S256"}}})}}},
            {"mfa", {{"enabled", false}, {"duration", 0}}},
            {"otp", {{"enabled", false}, {"duration", 0}}}};
  sendJson(res, 200, applyFieldsParam(body, req.get_param_value("fields")));
}

void DevServer::Impl::handleAuthWithOAuth2(const Request& req, Response& res, Collection& c, const Json& body) {
  if (c.name != kUsers) return sendError(res, 400, "Unsupported collection type.");
  auto text = [&](const char* k) {
    return body.contains(k) && body[k].is_string() ? body[k].get<std::string>() : std::string();
  };
  const std::string provider = text("provider"), code = text("code"), verifier = text("codeVerifier");
  const std::string redirectUrl = text("redirectURL").empty() ? text("redirectUrl") : text("redirectURL");
  Json errors = Json::object();
  if (provider.empty()) errors["provider"] = fieldError("validation_required", "Cannot be blank.");
  else if (provider != "google") errors["provider"] = fieldError("validation_invalid_provider", "Provider with name " + provider + " is missing or is not enabled.");
  if (code.empty()) errors["code"] = fieldError("validation_required", "Cannot be blank.");
  if (!errors.empty()) return sendError(res, 400, "Failed to load the submitted data due to invalid formatting.", errors);
  std::lock_guard lk(mu);
  auto it = codes.find(code);
  if (it == codes.end() || it->second.expires < Clock::now() || it->second.redirectUri != redirectUrl ||
      !constantTimeEquals(base64UrlEncode(sha256(verifier)), it->second.challenge))
    return sendError(res, 400, "Failed to fetch OAuth2 token.");
  const PendingCode pending = it->second;
  codes.erase(it);
  bool isNew = false;
  std::string uid;
  if (const auto existing = userByEmail(pending.email)) {
    uid = textAt(*existing, "id");
  } else {
    const Json extra = body.contains("createData") && body["createData"].is_object() ? body["createData"] : Json::object();
    const auto rec = newUser(pending.email, pending.name, randomString(30, kIdAlphabet), extra);
    if (!rec) return sendStoreError(res);
    uid = (*rec)["id"].get<std::string>();
    isNew = true;
  }
  Json out = authResponse(uid, req);
  const std::string providerId = toHex(sha256("google:" + pending.email)).substr(0, 21);
  out["meta"] = Json{{"id", providerId},
                     {"name", pending.name},
                     {"username", ""},
                     {"email", pending.email},
                     {"avatarURL", ""},
                     {"rawUser", {{"sub", providerId}, {"name", pending.name}, {"email", pending.email}, {"email_verified", true}}},
                     {"accessToken", randomString(40, kIdAlphabet)},
                     {"refreshToken", ""},
                     {"expiry", formatPbDate(std::chrono::system_clock::now() + std::chrono::hours(1))},
                     {"isNew", isNew}};
  sendJson(res, 200, out);
}

}  // namespace pm::devserver
