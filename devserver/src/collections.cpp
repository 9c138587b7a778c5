#include "collections.h"

#include "crypto_util.h"
#include "files.h"
#include "http_util.h"
#include "server_impl.h"

#include "store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

namespace pm::devserver {

namespace {
constexpr int kReaders = 5;  // connections that read beside the writer
// Readers only a view may take, so that a view never waits for lists to finish.
constexpr std::size_t kKeptForViews = 1;
// The nice value of the threads that run lists: beside a write (0) one gets about a third of a busy core.
// At 10 the lists of a machine busy with other work missed their 50 ms.
constexpr int kListNice = 5;
// Threads that run lists at once. Under lists sent back to back each of them is always ready to run, so their
// number, more than what a list costs, sets how much of the process's share of a busy machine the lists take
// from the writes: with four, a write's p99 while 8 users listed was about 1.6 times that with nobody listing
// on a busy 8-core machine, with two about 1.35, the lists' own p99 staying near 25 ms.
constexpr std::size_t kListThreads = 2;

// The schema's indexes beyond one owner column, each field of the record as select() sorts by it.
bool addSchemaIndexes(Store& store, const Schema& schema, std::string& error) {
  for (const auto& def : schema.collections())
    for (const auto& fields : def.indexes) {
      if (fields.empty() || (fields.size() == 1 && Store::indexedColumn(fields[0]))) continue;
      if (!std::all_of(fields.begin(), fields.end(),
                       [&](const std::string& f) { return def.field(f) != nullptr; }))
        continue;
      if (!store.addIndex(def.name, fields)) {
        error = "cannot index " + def.name + ": " + store.lastError();
        return false;
      }
    }
  return true;
}
}  // namespace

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

bool DevServer::Impl::loadSchema(std::string& error) {
  if (schema) return true;
  schema =
      Schema::load(options.schemaFile.empty() ? Schema::defaultPath() : options.schemaFile.string(), error);
  if (!schema) return false;
  for (const auto& def : schema->collections()) collections[def.name] = Collection{def.name, def.id, &def};
  return true;
}

bool DevServer::Impl::openStore(std::string& error) {
  if (!loadSchema(error)) return false;
  if (!persistent())
    return store.open(":memory:", schema->names(), error) && addSchemaIndexes(store, *schema, error) &&
           seedPublicGroup(error);
  std::error_code ec;
  std::filesystem::create_directories(options.dataDir, ec);
  const auto path = options.dataDir / "data.db";
  // Password hashes and token keys live in it: readable by its owner only (the log files follow its mode).
  if (!std::filesystem::exists(path)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  if (!store.open(path.string(), schema->names(), error) || !addSchemaIndexes(store, *schema, error) ||
      !importJsonForm(error) || !seedPublicGroup(error) || !loadSigningSecret(error))
    return false;
  openReaders(path.string());
  return true;
}

void DevServer::Impl::openReaders(const std::string& path) {
  std::lock_guard lk(readerMu);
  for (int i = 0; i < kReaders; ++i) {
    auto reader = std::make_unique<Store>();
    if (!reader->openReader(path, store)) break;
    idleReaders.push_back(reader.get());
    readers.push_back(std::move(reader));
  }
  // a thread for each reader a list may take, up to kListThreads; the readers left over serve views
  if (readers.size() > kKeptForViews)
    listLane = std::make_unique<LowPriorityLane>(
        static_cast<int>(std::min(kListThreads, readers.size() - kKeptForViews)), kListNice);
}

DevServer::Impl::ReadAccess::ReadAccess(Impl& d, Kind kind) : _d(d) {
  std::unique_lock lk(d.readerMu);
  if (d.readers.empty()) {
    _lock = std::unique_lock(d.mu);
    _store = &d.store;
    return;
  }
  const std::size_t kept = kind == Kind::List && d.readers.size() > kKeptForViews ? kKeptForViews : 0;
  d.readerFree.wait(lk, [&] { return d.idleReaders.size() > kept; });
  _lease = _store = d.idleReaders.back();
  d.idleReaders.pop_back();
  lk.unlock();
  d.store.enterRead();
}

void DevServer::Impl::ReadAccess::release() {
  if (_lock.owns_lock()) _lock.unlock();
  if (_lease) {
    _d.store.leaveRead();
    {
      std::lock_guard lk(_d.readerMu);
      _d.idleReaders.push_back(_lease);
    }
    // waiters differ in how many idle readers they need
    _d.readerFree.notify_all();
    _lease = nullptr;
  }
}

bool DevServer::Impl::seedPublicGroup(std::string& error) {
  if (store.exists("groups", kPublicGroupId)) return true;
  std::string code;
  do code = randomString(6, kInviteAlphabet);
  while (store.count("groups", Store::Where{"json_extract(data, '$.invite_code') = ?", {code}}) > 0);
  const std::string t = now();
  const Json group{{"collectionId", collections["groups"].id},
                   {"collectionName", "groups"},
                   {"id", kPublicGroupId},
                   {"name", "Public"},
                   {"created_by", ""},
                   {"invite_code", code},
                   {"created", t},
                   {"updated", t}};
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
    for (const auto& name : schema->names()) {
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
