#include "files.h"

#include "crypto_util.h"
#include "http_util.h"
#include "server_impl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>

namespace pm::devserver {

std::string storedFileName(const std::string& original) {
  std::string base = original, ext;
  const auto slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  const auto dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    ext = base.substr(dot + 1);
    base = base.substr(0, dot);
  }
  std::string cleanBase, cleanExt;
  for (char c : base) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    cleanBase += (std::isalnum(static_cast<unsigned char>(l)) && static_cast<unsigned char>(l) < 128) ? l : '_';
  }
  for (char c : ext) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (std::isalnum(static_cast<unsigned char>(l)) && static_cast<unsigned char>(l) < 128) cleanExt += l;
  }
  if (cleanBase.size() > 100) cleanBase.resize(100);
  if (cleanExt.size() > 20) cleanExt.resize(20);
  if (cleanBase.empty()) cleanBase = "file";
  std::string name = cleanBase + "_" + randomString(10, kIdAlphabet);
  if (!cleanExt.empty()) name += "." + cleanExt;
  return name;
}

bool safeFileName(std::string_view name) {
  if (name.empty() || name.size() > 200 || name[0] == '.') return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-')) return false;
  return true;
}

std::string contentTypeFor(const std::string& name) {
  const auto dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "json") return "application/json";
  if (ext == "txt") return "text/plain";
  return "application/octet-stream";
}

bool writeFileAtomic(const std::filesystem::path& path, std::string_view content) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const std::filesystem::path tmp = path.string() + ".tmp-" + randomString(8, kIdAlphabet);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t off = 0;
  bool ok = true;
  while (off < content.size()) {
    const ssize_t n = ::write(fd, content.data() + off, content.size() - off);
    if (n <= 0) {
      ok = false;
      break;
    }
    off += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::filesystem::remove(tmp, ec);
  return ok;
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::filesystem::path DevServer::Impl::filePath(const std::string& coll, const std::string& rid, const std::string& name) const {
  return options.dataDir / "storage" / coll / rid / name;
}

bool DevServer::Impl::storeFile(const std::string& coll, const std::string& rid, const std::string& name, const std::string& bytes) {
  if (!persistent()) {
    memFiles[coll + "/" + rid + "/" + name] = bytes;
    return true;
  }
  if (writeFileAtomic(filePath(coll, rid, name), bytes)) return true;
  logLine("devserver", "could not write a file of " + coll);
  return false;
}

bool DevServer::Impl::storeFiles(const Collection& c, const std::string& rid, const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [name, bytes] : files) {
    if (storeFile(c.name, rid, name, bytes)) continue;
    removeFiles(c, rid, files);
    return false;
  }
  return true;
}

void DevServer::Impl::removeFiles(const Collection& c, const std::string& rid, const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [name, bytes] : files) removeFile(c.name, rid, name);
}

std::optional<std::string> DevServer::Impl::loadFile(const std::string& coll, const std::string& rid, const std::string& name) const {
  if (persistent()) return readFile(filePath(coll, rid, name));
  auto it = memFiles.find(coll + "/" + rid + "/" + name);
  if (it == memFiles.end()) return std::nullopt;
  return it->second;
}

bool DevServer::Impl::fileExists(const std::string& coll, const std::string& rid, const std::string& name) const {
  if (!safeFileName(name)) return false;
  if (persistent()) return std::filesystem::exists(filePath(coll, rid, name));
  return memFiles.count(coll + "/" + rid + "/" + name) > 0;
}

void DevServer::Impl::removeFile(const std::string& coll, const std::string& rid, const std::string& name) {
  if (!safeFileName(name)) return;
  if (persistent()) {
    std::error_code ec;
    std::filesystem::remove(filePath(coll, rid, name), ec);
  } else {
    memFiles.erase(coll + "/" + rid + "/" + name);
  }
}

std::vector<std::string> DevServer::Impl::namesIn(const Json& v) {
  std::vector<std::string> out;
  if (v.is_string()) out.push_back(v.get<std::string>());
  if (v.is_array())
    for (const auto& e : v)
      if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

// Deletes stored files that the old record's file fields named and the new one's no longer do. Only file
// fields: a text that happens to equal a stored file's name names no file.
void DevServer::Impl::dropReplacedFiles(const Collection& c, const Json& before, const Json* after) {
  const std::string rid = textAt(before, "id");
  for (auto it = before.begin(); it != before.end(); ++it) {
    const FieldDef* field = c.def->field(it.key());
    if (!field || field->type != "file") continue;
    for (const auto& name : namesIn(it.value())) {
      if (!fileExists(c.name, rid, name)) continue;
      bool kept = false;
      if (after) {
        auto a = after->find(it.key());
        if (a != after->end())
          for (const auto& n : namesIn(*a)) kept = kept || n == name;
      }
      if (!kept) removeFile(c.name, rid, name);
    }
  }
}

void DevServer::Impl::handleFile(const Request& req, Response& res, const std::string& coll, const std::string& rid, const std::string& name) {
  std::optional<std::string> bytes;
  {
    std::lock_guard lk(mu);
    Collection* c = collection(coll);
    const auto rec = c ? store.get(c->name, rid) : std::nullopt;
    const FieldDef* holder = nullptr;
    if (rec)
      for (auto it = rec->begin(); it != rec->end(); ++it)
        for (const auto& n : namesIn(it.value()))
          if (n == name) holder = c->def->field(it.key());
    bool allowed = holder && holder->type == "file";
    // A protected file opens only with a file token of a user whose view rule lets them see the record.
    if (allowed && holder->protectedFile) {
      Viewer viewer(store, *schema, verifyToken(store, req.get_param_value("token"), "file"));
      viewer.context = "protectedFile";
      allowed = viewer.uid() && canRead(*c->def, *rec, viewer);
    }
    if (allowed && safeFileName(name)) bytes = loadFile(c->name, rid, name);
  }
  if (!bytes) return sendError(res, 404);
  res.status = 200;
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Content-Security-Policy", "default-src 'none'; media-src 'self'; style-src 'unsafe-inline'; sandbox");
  if (auto b = parseGoBool(req.get_param_value("download")); b && *b)
    res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
  res.set_content(*bytes, contentTypeFor(name));
}

void DevServer::Impl::handleFileToken(const Request& req, Response& res) {
  std::lock_guard lk(mu);
  const auto uid = authOf(req);
  if (!uid) return sendError(res, 401, "The request requires valid record authorization token.");
  sendJson(res, 200, Json{{"token", makeToken(*uid, std::chrono::seconds(180), "file")}});
}

}  // namespace pm::devserver
