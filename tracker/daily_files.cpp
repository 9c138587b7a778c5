#include "tracker/daily_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace pm::tracker {

namespace {

enum class ReadResult { Ok, Missing, Unreadable };

ReadResult readWhole(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
  out.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return ReadResult::Unreadable;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return ReadResult::Ok;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Keeps a damaged file for inspection instead of letting the next write replace it.
void moveAside(const std::string& path) {
  std::string target = path + ".corrupt";
  for (int n = 2; exists(target) && n < 1000; ++n) target = path + "." + std::to_string(n) + ".corrupt";
  ::rename(path.c_str(), target.c_str());
}

enum class Kind { Usage, Activity, Segments };

// Parses and checks one file; false when the file as a whole is unusable. Short rows are dropped one by one.
bool parseInto(const std::string& text, Kind kind, DayData& day) {
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return false;
  switch (kind) {
    case Kind::Usage: {
      if (!value.is_object()) return false;
      UsageMap usage;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it.value().is_number()) return false;
        usage[it.key()] = it.value().get<double>();
      }
      day.usage = std::move(usage);
      return true;
    }
    case Kind::Activity: {
      if (!value.is_array()) return false;
      Rows rows = Rows::array();
      for (auto& row : value) {
        if (!row.is_array()) return false;
        for (const auto& entry : row) {
          if (!entry.is_number()) return false;
        }
        if (row.size() >= 2) rows.push_back(std::move(row));
      }
      day.activity = std::move(rows);
      return true;
    }
    case Kind::Segments: {
      if (!value.is_array()) return false;
      Rows rows = Rows::array();
      for (auto& row : value) {
        if (!row.is_array()) return false;
        if (row.size() >= 3) rows.push_back(std::move(row));
      }
      day.segments = std::move(rows);
      return true;
    }
  }
  return false;
}

void loadOne(const std::string& path, Kind kind, DayData& day) {
  std::string text;
  const ReadResult read = readWhole(path, text);
  if (read == ReadResult::Missing) return;
  if (read == ReadResult::Ok && parseInto(text, kind, day)) return;
  moveAside(path);
}

}  // namespace

DailyFiles::DailyFiles(std::string dataDir) : _dir(std::move(dataDir)) {}

std::string DailyFiles::usagePath(const std::string& day) const { return _dir + "/usage_" + day + ".json"; }

std::string DailyFiles::activityURL(const std::string& day, const std::string& prefix) const {
  return _dir + "/" + prefix + "_" + day + ".json";
}

DayData DailyFiles::load(const std::string& day) const {
  DayData data;
  loadOne(usagePath(day), Kind::Usage, data);
  loadOne(activityURL(day, "activity"), Kind::Activity, data);
  loadOne(activityURL(day, "segments"), Kind::Segments, data);
  return data;
}

std::optional<std::string> DailyFiles::serializeUsage(const UsageMap& usage) {
  nlohmann::json object = nlohmann::json::object();  // members come out sorted by name
  for (const auto& [key, seconds] : usage) object[key] = seconds;
  try {
    return object.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> DailyFiles::serializeRows(const Rows& rows) {
  try {
    return rows.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

void DailyFiles::save(const UsageMap& usage, const std::string& day) const {
  makePrivateFolder(_dir);
  if (auto bytes = serializeUsage(usage)) writeWhole(usagePath(day), *bytes);
}

void DailyFiles::saveActivity(const Rows& rows, const std::string& day, const std::string& prefix) const {
  makePrivateFolder(_dir);
  if (auto bytes = serializeRows(rows)) writeWhole(activityURL(day, prefix), *bytes);
}

void DailyFiles::removeStaleTemporaries() const {
  DIR* dir = ::opendir(_dir.c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // writeWhole's names: "." + the day file's name + ".XXXXXX".
    const auto json = name.rfind(".json.");
    if (name.size() < 2 || name[0] != '.' || json == std::string::npos || name.size() != json + 6 + 6) continue;
    const bool dayFile = name.starts_with(".usage_") || name.starts_with(".activity_") || name.starts_with(".segments_");
    if (dayFile) stale.push_back(_dir + "/" + name);
  }
  ::closedir(dir);
  for (const auto& path : stale) ::unlink(path.c_str());
}

void DailyFiles::writeWhole(const std::string& path, const std::string& bytes) const {
  const auto slash = path.rfind('/');
  std::string temp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return;
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // On disk before the rename, so a crash never leaves an empty file under the real name.
  if (ok && ::fdatasync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok || ::rename(name.data(), path.c_str()) != 0) ::unlink(name.data());
}

void makeFolders(const std::string& path) {
  std::string partial;
  partial.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    partial.push_back(path[i]);
    if ((path[i] == '/' && i > 0) || i + 1 == path.size()) ::mkdir(partial.c_str(), 0777);
  }
}

bool makePrivateFolder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) makeFolders(path.substr(0, slash));
  ::mkdir(path.c_str(), 0700);  // never readable by others, not even for a moment
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if ((st.st_mode & 07777) != 0700) ::chmod(path.c_str(), 0700);
  return true;
}

std::optional<std::string> dataDirFromEnvironment() {
  std::string base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;  // relative values are ignored, as the XDG rules ask
  } else {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
      base = home;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
      base = pw->pw_dir;
    } else {
      return std::nullopt;
    }
    base += "/.local/share";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/com.velmont.larchwell/usage";
}

}  // namespace pm::tracker
