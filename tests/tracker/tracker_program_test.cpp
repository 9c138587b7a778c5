// Runs the real LarchwellTracker: without a display, against a held lock, and under Xvfb.
#include "tracker/clock.h"
#include "tracker/instance_lock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

using namespace pm::tracker;
using nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

extern char** environ;

namespace {

// A child process with its standard error collected.
struct Child {
  pid_t pid = -1;
  int errFd = -1;
};

// Starts a program with the current environment changed by `set` (name=value) and `unset` (names).
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& set,
            const std::vector<std::string>& unset, int keepFd = -1) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool drop = false;
    for (const auto& u : unset) drop = drop || u == name;
    for (const auto& s : set) drop = drop || s.substr(0, s.find('=')) == name;
    if (!drop) env.push_back(entry);
  }
  env.insert(env.end(), set.begin(), set.end());
  std::vector<char*> args, envp;  // built before fork: the child only calls async-signal-safe functions
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int errPipe[2];
  if (::pipe2(errPipe, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(errPipe[1], 2);
    if (keepFd >= 0) ::fcntl(keepFd, F_SETFD, 0);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(errPipe[1]);
  return {pid, errPipe[0]};
}

// Looks at `done` until it holds, at most for `limit`; false when it never held. What it looks at is
// another process's (its state, its files), which tells no one when it changes.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Waits at most `limit` for the child; its exit status, or -1 when it did not end in time (it is then killed).
int waitFor(const Child& child, std::chrono::milliseconds limit) {
  int status = 0;
  if (eventually([&] { return ::waitpid(child.pid, &status, WNOHANG) == child.pid; }, limit))
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ::kill(child.pid, SIGKILL);
  ::waitpid(child.pid, &status, 0);
  return -1;
}

std::string drain(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int countLines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

std::string dataDirOf(const QTemporaryDir& home) { return home.path().toStdString() + "/com.velmont.larchwell/usage"; }

std::vector<std::string> dayFilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const auto name = e.path().filename().string();
    if (name != kLockFileName) names.push_back(name);
  }
  return names;
}

// True once the process blocks SIGTERM: start-up is done and the signal goes through the run loop.
bool blocksTermination(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigBlk:", 0) == 0) {
      const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
      return (mask >> (SIGTERM - 1)) & 1ULL;
    }
  }
  return false;
}

// How often the process has gone to sleep waiting for something (its X connection among others).
long long sleepsOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::strtoll(line.c_str() + 24, nullptr, 10);
  return -1;
}

std::string findInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string d;
  while (std::getline(dirs, d, ':')) {
    const std::string candidate = d + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace

TEST(TrackerProgramTest, WithoutADisplayItExitsWithOneLine) {
  QTemporaryDir home;
  const Child child = spawn({LARCHWELL_TRACKER_PATH}, {"XDG_DATA_HOME=" + home.path().toStdString()}, {"DISPLAY"});
  const int status = waitFor(child, 20s);
  const std::string err = drain(child.errFd);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(countLines(err), 1) << err;
  EXPECT_TRUE(dayFilesIn(dataDirOf(home)).empty());
}

TEST(TrackerProgramTest, ASecondInstanceExitsWithOneLineAndWritesNothing) {
  QTemporaryDir home;
  fs::create_directories(dataDirOf(home));
  InstanceLock held;
  ASSERT_EQ(held.acquire(dataDirOf(home) + "/" + kLockFileName), InstanceLock::Result::Acquired);
  const Child child = spawn({LARCHWELL_TRACKER_PATH}, {"XDG_DATA_HOME=" + home.path().toStdString()}, {});
  const int status = waitFor(child, 20s);
  const std::string err = drain(child.errFd);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(countLines(err), 1) << err;
  EXPECT_NE(err.find("already running"), std::string::npos) << err;
  EXPECT_TRUE(dayFilesIn(dataDirOf(home)).empty());
}

// Under a bare X server (no window manager) the test plays the window manager's part.
class XvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string xvfb = findInPath("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    int displayPipe[2];
    ASSERT_EQ(::pipe2(displayPipe, O_CLOEXEC), 0);
    server = spawn({xvfb, "-displayfd", std::to_string(displayPipe[1]), "-nolisten", "tcp", "-screen", "0",
                    "640x480x24"},
                   {}, {}, displayPipe[1]);
    ::close(displayPipe[1]);
    std::string number;
    char c;
    while (::read(displayPipe[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(displayPipe[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not report its display";
    display = ":" + number;
    x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
  }

  void TearDown() override {
    if (x) XCloseDisplay(x);
    if (server.pid > 0) {
      ::kill(server.pid, SIGTERM);
      waitFor(server, 10s);
      ::close(server.errFd);
    }
  }

  Window windowOfClass(const char* className) {
    const Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 50, 50, 0, 0, 0);
    XClassHint hint{const_cast<char*>("probe"), const_cast<char*>(className)};
    XSetClassHint(x, w, &hint);
    XMapWindow(x, w);
    return w;
  }

  void makeActive(Window w) {
    const Atom active = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
    XChangeProperty(x, DefaultRootWindow(x), active, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&w), 1);
    XSync(x, False);
  }

  // Starts a tracker and waits until it runs its loop (it blocks the termination signals then).
  Child startTracker(const QTemporaryDir& home) {
    const Child tracker = spawn({LARCHWELL_TRACKER_PATH}, envFor(home), {});
    EXPECT_TRUE(eventually([&] { return blocksTermination(tracker.pid); }, 20s));
    return tracker;
  }
  std::vector<std::string> envFor(const QTemporaryDir& home) const {
    return {"DISPLAY=" + display, "XDG_DATA_HOME=" + home.path().toStdString()};
  }

  Child server;
  std::string display;
  Display* x = nullptr;
};

TEST_F(XvfbTest, RecordsTheActiveWindowsClassAndWritesOnSigterm) {
  QTemporaryDir home;
  makeActive(windowOfClass("PellmoorProbe"));
  const std::vector<std::string> env{"DISPLAY=" + display, "XDG_DATA_HOME=" + home.path().toStdString()};
  const Child tracker = spawn({LARCHWELL_TRACKER_PATH}, env, {});
  ASSERT_TRUE(eventually([&] { return blocksTermination(tracker.pid); }, 20s)) << drain(tracker.errFd);

  // One tracker per user.
  const Child second = spawn({LARCHWELL_TRACKER_PATH}, env, {});
  EXPECT_EQ(waitFor(second, 20s), 1);
  EXPECT_EQ(countLines(drain(second.errFd)), 1);

  // The change of active window reaches the tracker as an activation. The server has written the event to
  // the tracker's connection by the time it answers a later request of ours; the tracker, woken by it,
  // has read it once it sleeps again.
  const long long sleepsBefore = sleepsOf(tracker.pid);
  makeActive(windowOfClass("OtherProbe"));
  XSync(x, False);
  ASSERT_TRUE(eventually([&] { return sleepsOf(tracker.pid) > sleepsBefore; }, 20s));
  ::kill(tracker.pid, SIGTERM);
  EXPECT_EQ(waitFor(tracker, 20s), 0);
  EXPECT_EQ(drain(tracker.errFd), "");

  const std::string dir = dataDirOf(home);
  const std::string day = dayKey(SystemClock().now());
  const json usage = json::parse(readText(dir + "/usage_" + day + ".json"), nullptr, false);
  ASSERT_TRUE(usage.is_object()) << readText(dir + "/usage_" + day + ".json");
  EXPECT_TRUE(usage.contains("PellmoorProbe")) << usage.dump();
  EXPECT_TRUE(usage.contains("OtherProbe")) << usage.dump();
  const json segments = json::parse(readText(dir + "/segments_" + day + ".json"), nullptr, false);
  ASSERT_TRUE(segments.is_array());
  ASSERT_FALSE(segments.empty());
  EXPECT_EQ(segments[0][0], "PellmoorProbe");
  EXPECT_TRUE(json::parse(readText(dir + "/activity_" + day + ".json"), nullptr, false).is_array());
}

TEST_F(XvfbTest, SighupWritesTheDaysFilesLikeSigterm) {
  QTemporaryDir home;
  makeActive(windowOfClass("PellmoorProbe"));
  const Child tracker = startTracker(home);
  ::kill(tracker.pid, SIGHUP);
  EXPECT_EQ(waitFor(tracker, 20s), 0);
  EXPECT_EQ(drain(tracker.errFd), "");
  const std::string usagePath = dataDirOf(home) + "/usage_" + dayKey(SystemClock().now()) + ".json";
  EXPECT_TRUE(json::parse(readText(usagePath), nullptr, false).contains("PellmoorProbe")) << readText(usagePath);
}

// Without the lock it does not run at all: a folder that cannot be made, a lock file that cannot be opened.
TEST_F(XvfbTest, WithoutTheLockItExitsWithOneLineAndWritesNothing) {
  for (const bool folderUnderAFile : {true, false}) {
    SCOPED_TRACE(folderUnderAFile ? "folder under a file" : "lock file is a folder");
    QTemporaryDir home;
    if (folderUnderAFile) {
      std::ofstream(home.path().toStdString() + "/com.velmont.larchwell") << "";
    } else {
      fs::create_directories(dataDirOf(home) + "/" + kLockFileName);
    }
    const Child child = spawn({LARCHWELL_TRACKER_PATH}, envFor(home), {});
    const int status = waitFor(child, 20s);
    const std::string err = drain(child.errFd);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(countLines(err), 1) << err;
    EXPECT_NE(err.find("lock"), std::string::npos) << err;
    if (!folderUnderAFile) {
      EXPECT_TRUE(dayFilesIn(dataDirOf(home)).empty());
    }
  }
}

TEST_F(XvfbTest, TheLockComesBackWithADeletedFolderAndStaleTemporariesGo) {
  QTemporaryDir home;
  const std::string dir = dataDirOf(home);
  const std::string day = dayKey(SystemClock().now());
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  std::ofstream(dir + "/.usage_" + day + ".json.Ab12Cd") << "{\"half";  // a write cut short by a kill
  const Child tracker = startTracker(home);
  EXPECT_TRUE(dayFilesIn(dir).empty());
  EXPECT_EQ(fs::status(dir).permissions(), fs::perms::owner_all);

  fs::remove_all(home.path().toStdString() + "/com.velmont.larchwell");
  makeActive(windowOfClass("PellmoorProbe"));  // wakes the tracker's loop
  EXPECT_TRUE(eventually([&] { return fs::exists(dir + "/" + kLockFileName); }, 20s));
  EXPECT_EQ(fs::status(dir).permissions(), fs::perms::owner_all);
  const Child second = spawn({LARCHWELL_TRACKER_PATH}, envFor(home), {});
  EXPECT_EQ(waitFor(second, 20s), 1);
  const std::string err = drain(second.errFd);
  EXPECT_NE(err.find("already running"), std::string::npos) << err;

  ::kill(tracker.pid, SIGTERM);
  EXPECT_EQ(waitFor(tracker, 20s), 0);
  EXPECT_EQ(drain(tracker.errFd), "");
  EXPECT_TRUE(fs::exists(dir + "/usage_" + day + ".json"));
}
