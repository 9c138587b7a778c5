#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>

namespace pm::tracker {

// Seconds in front per application key.
using UsageMap = std::map<std::string, double>;
// A JSON array of rows: activity [start, end] pairs or segment [key, start, end] rows, kept as read.
using Rows = nlohmann::json;

// One day's three collections.
struct DayData {
  UsageMap usage;
  Rows activity = Rows::array();
  Rows segments = Rows::array();
};

// The tracker's three daily files in one data folder: usage_<day>.json, activity_<day>.json,
// segments_<day>.json. Each is written whole (temporary file, then renamed over the old one).
class DailyFiles {
 public:
  explicit DailyFiles(std::string dataDir);

  const std::string& dataDir() const { return _dir; }
  std::string usagePath(const std::string& day) const;
  // prefix "activity" or "segments".
  std::string activityURL(const std::string& day, const std::string& prefix) const;

  // Loads a day: a missing file gives an empty collection; a file that cannot be read, parsed or has the
  // wrong shape is renamed aside with a ".corrupt" suffix and its collection starts empty.
  DayData load(const std::string& day) const;

  // Write errors are ignored: the previous file stays and the next tick writes again.
  void save(const UsageMap& usage, const std::string& day) const;
  void saveActivity(const Rows& rows, const std::string& day, const std::string& prefix) const;

  // Deletes the hidden temporary files of the day files left by a process killed in the middle of a write.
  // Only while no other tracker can be writing (the lock is held).
  void removeStaleTemporaries() const;

  // Exposed for tests: the serialised forms written to disk.
  static std::optional<std::string> serializeUsage(const UsageMap& usage);
  static std::optional<std::string> serializeRows(const Rows& rows);

 private:
  void writeWhole(const std::string& path, const std::string& bytes) const;

  std::string _dir;
};

// The data folder: $XDG_DATA_HOME (default ~/.local/share) followed by "com.velmont.larchwell/usage".
// None when neither XDG_DATA_HOME nor a home folder is known.
std::optional<std::string> dataDirFromEnvironment();

// Creates a folder and its missing parents; errors are left to the caller's next step.
void makeFolders(const std::string& path);
// makeFolders, and the folder itself private to the user (0700), also when it was there before.
// False when it is not there afterwards.
bool makePrivateFolder(const std::string& path);

}  // namespace pm::tracker
