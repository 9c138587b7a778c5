#include "tracker/address.h"
#include "tracker/daily_files.h"
#include "tracker/instance_lock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace pm::tracker;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class DailyFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    dir = tmp.path().toStdString() + "/a/b/usage";
    files = DailyFiles(dir);
    fs::create_directories(dir);
  }
  QTemporaryDir tmp;
  std::string dir;
  DailyFiles files{""};
};

}  // namespace

TEST_F(DailyFilesTest, WritesCompactJsonWithSortedKeysAndReadsItBack) {
  UsageMap usage{{"zeta", 1.25}, {"Alpha#a.test", 30}, {"alpha", 0.5}};
  files.save(usage, "2025-01-15");
  EXPECT_EQ(readText(dir + "/usage_2025-01-15.json"), R"({"Alpha#a.test":30.0,"alpha":0.5,"zeta":1.25})");
  const json rows = json::array({json::array({"k", 1736935200.125, 1736935230.5})});
  files.saveActivity(rows, "2025-01-15", "segments");
  EXPECT_EQ(readText(dir + "/segments_2025-01-15.json"), R"([["k",1736935200.125,1736935230.5]])");
  files.saveActivity(json::array({json::array({1.0, 2.0})}), "2025-01-15", "activity");

  const DayData day = files.load("2025-01-15");
  EXPECT_EQ(day.usage, usage);
  EXPECT_EQ(day.segments, rows);
  EXPECT_EQ(day.activity, json::parse("[[1.0,2.0]]"));
  // Written whole through a temporary file: nothing else is left in the folder.
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"activity_2025-01-15.json", "segments_2025-01-15.json",
                                                    "usage_2025-01-15.json"}));
}

TEST_F(DailyFilesTest, IntegersAndMissingFilesLoad) {
  writeText(dir + "/usage_2025-01-15.json", R"({"a":12,"b":1.5e2})");
  writeText(dir + "/activity_2025-01-15.json", "[[1,2]]");
  const DayData day = files.load("2025-01-15");
  EXPECT_EQ(day.usage, (UsageMap{{"a", 12}, {"b", 150}}));
  EXPECT_EQ(day.activity, json::parse("[[1,2]]"));
  EXPECT_TRUE(day.segments.empty());
  EXPECT_EQ(namesIn(dir).size(), 2u);  // a missing file is not an error
}

TEST_F(DailyFilesTest, UnusableFilesStartEmptyAndAreMovedAside) {
  struct Case {
    const char* prefix;
    const char* content;
  };
  const Case cases[] = {
      {"usage", R"({"a":1,"b":"x"})"},  // a value that is not a number
      {"usage", "[]"},
      {"usage", "{\"a\":1"},  // cut short
      {"usage", ""},
      {"activity", R"([[1,2],[3,"x"]])"},
      {"activity", R"([[1,2],5])"},
      {"segments", R"({"a":[1,2,3]})"},  // an object at the top
      {"segments", R"([["a",1,2],"b"])"},
      {"segments", "\xff\xfe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.prefix) + ": " + c.content);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = dir + "/" + c.prefix + "_2025-01-15.json";
    writeText(path, c.content);
    const DayData day = files.load("2025-01-15");
    EXPECT_TRUE(day.usage.empty());
    EXPECT_TRUE(day.activity.empty());
    EXPECT_TRUE(day.segments.empty());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(readText(path + ".corrupt"), c.content);
  }
  // A second damaged file of the same name does not replace the first one kept aside.
  const std::string path = dir + "/segments_2025-01-15.json";
  writeText(path, "nope");
  files.load("2025-01-15");
  EXPECT_EQ(readText(path + ".corrupt"), "\xff\xfe");
  EXPECT_EQ(readText(path + ".2.corrupt"), "nope");
  // The next write starts the day afresh.
  files.saveActivity(json::array(), "2025-01-15", "segments");
  EXPECT_EQ(readText(path), "[]");
}

TEST_F(DailyFilesTest, AFileThatCannotBeReadIsMovedAside) {
  const std::string path = dir + "/usage_2025-01-15.json";
  fs::create_directories(path);  // a folder where the file should be
  EXPECT_TRUE(files.load("2025-01-15").usage.empty());
  EXPECT_TRUE(fs::is_directory(path + ".corrupt"));
  files.save({{"a", 1}}, "2025-01-15");
  EXPECT_EQ(readText(path), R"({"a":1.0})");
}

TEST_F(DailyFilesTest, ShortRowsAreDroppedOneByOne) {
  writeText(dir + "/activity_2025-01-15.json", "[[1,2],[3],[],[4,5,6]]");
  writeText(dir + "/segments_2025-01-15.json", R"([["a",1,2],["b",1],[],[1,2,3],["c",1,2,"x"]])");
  const DayData day = files.load("2025-01-15");
  EXPECT_EQ(day.activity, json::parse("[[1,2],[4,5,6]]"));
  EXPECT_EQ(day.segments, json::parse(R"([["a",1,2],[1,2,3],["c",1,2,"x"]])"));
  EXPECT_EQ(namesIn(dir).size(), 2u);  // nothing moved aside
}

TEST_F(DailyFilesTest, WritingIntoADeletedFolderRecreatesIt) {
  fs::remove_all(tmp.path().toStdString() + "/a");
  files.save({}, "2025-01-15");
  EXPECT_EQ(readText(dir + "/usage_2025-01-15.json"), "{}");
  EXPECT_EQ(fs::status(dir).permissions(), fs::perms::owner_all);
}

TEST_F(DailyFilesTest, TheFolderIsPrivateAndTheFilesTooAlsoWhenTheFolderWasNot) {
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  ASSERT_TRUE(makePrivateFolder(dir));
  EXPECT_EQ(fs::status(dir).permissions(), fs::perms::owner_all);
  files.saveActivity(json::array(), "2025-01-15", "activity");
  EXPECT_EQ(fs::status(dir + "/activity_2025-01-15.json").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  writeText(tmp.path().toStdString() + "/a/file", "");
  EXPECT_FALSE(makePrivateFolder(tmp.path().toStdString() + "/a/file/usage"));
}

TEST_F(DailyFilesTest, StaleTemporaryDayFilesAreRemovedAndNothingElse) {
  const std::vector<std::string> stale{".usage_2025-01-15.json.a1B2c3", ".activity_2025-01-14.json.XXXXXX",
                                       ".segments_2025-01-15.json.zzzzzz"};
  const std::vector<std::string> kept{"usage_2025-01-15.json", "usage_2025-01-14.json.corrupt", ".hidden",
                                      ".usage_2025-01-15.json.toolong", ".other_2025-01-15.json.a1B2c3",
                                      kLockFileName};
  for (const auto& name : stale) writeText(dir + "/" + name, "{");
  for (const auto& name : kept) writeText(dir + "/" + name, "{}");
  files.removeStaleTemporaries();
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(dir), expected);
}

TEST(DataDirTest, FollowsXdgDataHomeThenHome) {
  const char* savedXdg = std::getenv("XDG_DATA_HOME");
  const std::string xdg = savedXdg ? savedXdg : "";
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_DATA_HOME", "/data/me/", 1);
  EXPECT_EQ(dataDirFromEnvironment(), "/data/me/com.velmont.larchwell/usage");
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(dataDirFromEnvironment(), "/home/someone/.local/share/com.velmont.larchwell/usage");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(dataDirFromEnvironment(), "/home/someone/.local/share/com.velmont.larchwell/usage");
  if (savedXdg) setenv("XDG_DATA_HOME", xdg.c_str(), 1);
}

TEST(InstanceLockTest, OneHolderAtATime) {
  QTemporaryDir tmp;
  const std::string path = tmp.path().toStdString() + "/" + kLockFileName;
  InstanceLock first, second;
  EXPECT_EQ(first.acquire(path), InstanceLock::Result::Acquired);
  EXPECT_EQ(second.acquire(path), InstanceLock::Result::HeldElsewhere);
  first.release();
  EXPECT_EQ(second.acquire(path), InstanceLock::Result::Acquired);
  InstanceLock nowhere;
  EXPECT_EQ(nowhere.acquire(tmp.path().toStdString() + "/missing/dir/lock"), InstanceLock::Result::Unavailable);
  fs::create_directory(tmp.path().toStdString() + "/dir.lock");  // a lock file that cannot be opened for writing
  EXPECT_EQ(nowhere.acquire(tmp.path().toStdString() + "/dir.lock"), InstanceLock::Result::Unavailable);
}

TEST(InstanceLockTest, ADeletedFolderIsMadeAgainWithTheLockHeld) {
  QTemporaryDir tmp;
  const std::string dir = tmp.path().toStdString() + "/data/usage";
  const std::string path = dir + "/" + kLockFileName;
  InstanceLock first, second;
  ASSERT_TRUE(makePrivateFolder(dir));
  ASSERT_EQ(first.acquire(path), InstanceLock::Result::Acquired);
  EXPECT_TRUE(first.holds(path));
  EXPECT_EQ(first.keep(path), InstanceLock::Result::Acquired);

  fs::remove_all(tmp.path().toStdString() + "/data");
  EXPECT_FALSE(first.holds(path));
  EXPECT_EQ(first.keep(path), InstanceLock::Result::Acquired);
  EXPECT_TRUE(first.holds(path));
  EXPECT_EQ(fs::status(dir).permissions(), fs::perms::owner_all);
  EXPECT_EQ(second.acquire(path), InstanceLock::Result::HeldElsewhere);

  // Another holder got in while the folder was gone: this one has no lock any more.
  fs::remove_all(tmp.path().toStdString() + "/data");
  ASSERT_TRUE(makePrivateFolder(dir));
  ASSERT_EQ(second.acquire(path), InstanceLock::Result::Acquired);
  EXPECT_EQ(first.keep(path), InstanceLock::Result::HeldElsewhere);
  EXPECT_FALSE(first.holds(path));
}

TEST(AddressTest, HostOfAddress) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://www.example.org/path?q=1#f", "www.example.org"},
      {"http://user:secret@Host.test:8080", "Host.test"},
      {"https://[::1]:443/", "::1"},
      {"file:///tmp/x", ""},
      {"about:blank", std::nullopt},
      {"example.org/path", std::nullopt},
      {"https://bad host/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [address, host] : cases) EXPECT_EQ(hostOfAddress(address), host) << address;
}

TEST(TextTest, LatinOneBecomesUtf8) {
  EXPECT_EQ(toUtf8("Firefox"), "Firefox");
  EXPECT_EQ(toUtf8("Caf\xc3\xa9"), "Caf\xc3\xa9");  // already UTF-8
  EXPECT_EQ(toUtf8("Caf\xe9"), "Caf\xc3\xa9");
  EXPECT_EQ(toUtf8("\xc3"), "\xc3\x83");  // a cut-off sequence is not UTF-8
}
