#include "collections.h"

#include "crypto_util.h"
#include "files.h"
#include "http_util.h"
#include "server_impl.h"

#include "store.h"

#include <fcntl.h>
#include <unistd.h>

#include <iostream>

namespace pm::devserver {

namespace {
constexpr int kReaders = 4;  // connections that read beside the writer
}  // namespace

const std::vector<std::string>& collectionNames() {
  static const std::vector<std::string> names = {
      "users",         "user_settings",   "sessions",          "timer_state",    "user_stats",
      "saved_locations", "topics",        "planned_hours",     "exam_blocks",    "sleep_records",
      "app_usage",     "screen_time_daily", "app_categories",  "app_subcategories", "app_category_rules",
      "groups",        "group_members",   "group_rules",       "study_links"};
  return names;
}


std::vector<std::vector<std::string>> uniqueIndexes(const std::string& collection) {
  // `app_usage` has none: each device of a user keeps its own record of a day and key, apart by id.
  if (collection == "screen_time_daily") return {{"user", "date"}};
  // One record per user: the app reads the first it finds and would never see a second.
  if (collection == "user_settings" || collection == "user_stats" || collection == "timer_state") return {{"user"}};
  if (collection == "groups") return {{"invite_code"}};
  if (collection == "group_members") return {{"group_id", "user_id"}};
  if (collection == "group_rules") return {{"group_id", "category", "period"}};  // one goal of each kind
  return {};
}

std::optional<std::string> relationTarget(const std::string& field) {
  if (field == "user" || field == "user_id" || field == "created_by" || field == "from_user" || field == "to_user") return std::string(kUsers);
  if (field == "group_id") return std::string("groups");
  return std::nullopt;
}

std::string collectionIdFor(const std::string& name) {
  if (name == kUsers) return kUsersId;
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
  std::string digits = std::to_string(h % 10000000000ull);
  return "pbc_" + std::string(10 - digits.size(), '0') + digits;
}

DevServer::Impl::Collection* DevServer::Impl::collection(const std::string& nameOrId) {
  auto it = collections.find(nameOrId);
  if (it != collections.end()) return &it->second;
  for (auto& [n, c] : collections)
    if (c.id == nameOrId) return &c;
  return nullptr;
}

bool DevServer::Impl::userExists(const std::string& uid) { return store.exists(kUsers, uid); }

std::string DevServer::Impl::now() const { return formatPbDate(std::chrono::system_clock::now()); }

std::string DevServer::Impl::newId(const Collection& c) {
  for (;;) {
    std::string id = randomString(15, kIdAlphabet);
    if (!store.exists(c.name, id)) return id;
  }
}

bool DevServer::Impl::persistent() const { return !options.dataDir.empty(); }

bool DevServer::Impl::openStore(std::string& error) {
  if (!persistent()) return store.open(":memory:", collectionNames(), error) && seedPublicGroup(error);
  std::error_code ec;
  std::filesystem::create_directories(options.dataDir, ec);
  const auto path = options.dataDir / "data.db";
  // Password hashes and token keys live in it: readable by its owner only (the log files follow its mode).
  if (!std::filesystem::exists(path)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  if (!store.open(path.string(), collectionNames(), error) || !importJsonForm(error) || !seedPublicGroup(error) ||
      !loadSigningSecret(error))
    return false;
  openReaders(path.string());
  return true;
}

void DevServer::Impl::openReaders(const std::string& path) {
  std::lock_guard lk(readerMu);
  for (int i = 0; i < kReaders; ++i) {
    auto reader = std::make_unique<Store>();
    if (!reader->openReader(path)) break;
    idleReaders.push_back(reader.get());
    readers.push_back(std::move(reader));
  }
}

DevServer::Impl::ReadAccess::ReadAccess(Impl& d) : _d(d) {
  std::unique_lock lk(d.readerMu);
  if (d.readers.empty()) {
    _lock = std::unique_lock(d.mu);
    _store = &d.store;
    return;
  }
  d.readerFree.wait(lk, [&] { return !d.idleReaders.empty(); });
  _lease = _store = d.idleReaders.back();
  d.idleReaders.pop_back();
}

void DevServer::Impl::ReadAccess::release() {
  if (_lock.owns_lock()) _lock.unlock();
  if (_lease) {
    {
      std::lock_guard lk(_d.readerMu);
      _d.idleReaders.push_back(_lease);
    }
    _d.readerFree.notify_one();
    _lease = nullptr;
  }
}

bool DevServer::Impl::seedPublicGroup(std::string& error) {
  if (store.exists("groups", kPublicGroupId)) return true;
  std::string code;
  do code = randomString(6, kInviteAlphabet);
  while (store.count("groups", Store::Where{"json_extract(data, '$.invite_code') = ?", {code}}) > 0);
  const std::string t = now();
  const Json group{{"collectionId", collectionIdFor("groups")}, {"collectionName", "groups"}, {"id", kPublicGroupId},
                   {"name", "Public"}, {"created_by", ""}, {"invite_code", code}, {"created", t}, {"updated", t}};
  Transaction tx(store);
  if (tx.ok() && store.insert("groups", group) && tx.commit()) return true;
  error = "cannot add the public group: " + store.lastError();
  return false;
}

// Tokens are signed with a secret kept beside the data, so they stay valid when the server restarts on it.
// An in-memory server keeps the fresh secret it was made with.
bool DevServer::Impl::loadSigningSecret(std::string& error) {
  const auto path = options.dataDir / "signing.key";
  if (std::filesystem::exists(path)) {
    const auto text = readFile(path);
    if (!text || text->size() < 32) {
      error = "cannot read " + path.string();
      return false;
    }
    jwtSecret = *text;
    return true;
  }
  const std::string fresh = randomBytes(32);
  if (!writeFileAtomic(path, fresh)) {  // written with mode 0600
    error = "cannot write " + path.string();
    return false;
  }
  jwtSecret = fresh;
  return true;
}

// Data folders of the earlier form kept each collection in collections/<name>.json and the users' secrets in
// auth.json. They are read once into the database, then renamed aside; a file that cannot be read stops the
// start and is left as it is.
bool DevServer::Impl::importJsonForm(std::string& error) {
  const auto dir = options.dataDir / "collections";
  const auto authPath = options.dataDir / "auth.json";
  const bool hasDir = std::filesystem::is_directory(dir), hasAuth = std::filesystem::exists(authPath);
  if (!hasDir && !hasAuth) return true;
  if (!store.meta("imported_json_form")) {
    Transaction tx(store);
    bool ok = tx.ok();
    for (const auto& name : collectionNames()) {
      const auto path = dir / (name + ".json");
      if (!ok || !hasDir || !std::filesystem::exists(path)) continue;
      const auto text = readFile(path);
      const Json arr = text ? parseJsonCapped(*text) : Json(nullptr);
      if (!arr.is_array()) {
        error = "cannot read " + path.string();
        return false;
      }
      for (const auto& rec : arr) {
        if (!rec.is_object() || !rec.contains("id") || !rec["id"].is_string()) continue;
        if (store.exists(name, rec["id"].get<std::string>())) continue;
        ok = ok && store.insert(name, rec);
      }
    }
    if (ok && hasAuth) {
      const auto text = readFile(authPath);
      const Json j = text ? parseJsonCapped(*text) : Json(nullptr);
      if (!j.is_object()) {
        error = "cannot read " + authPath.string();
        return false;
      }
      for (auto it = j.begin(); ok && it != j.end(); ++it)
        if (it->is_object()) ok = store.putSecret(it.key(), Store::Secret{textAt(*it, "password"), textAt(*it, "tokenKey")});
    }
    ok = ok && store.putMeta("imported_json_form", now()) && tx.commit();
    if (!ok) {
      error = "cannot import the data folder: " + store.lastError();
      return false;
    }
    logLine("devserver", "imported the JSON data folder into " + (options.dataDir / "data.db").string());
  }
  // Renamed aside, not deleted; a name already taken gets a number.
  auto aside = [](const std::filesystem::path& from) {
    std::error_code ec;
    if (!std::filesystem::exists(from)) return;
    for (int n = 0; n < 100; ++n) {
      auto to = from;
      to += n == 0 ? ".imported" : ".imported-" + std::to_string(n);
      if (std::filesystem::exists(to)) continue;
      std::filesystem::rename(from, to, ec);
      return;
    }
  };
  aside(dir);
  aside(authPath);
  return true;
}

}  // namespace pm::devserver
