// Stands in for LarchwellTracker in the host's tests: notes its start, says so on its standard output and
// error, takes tracker.lock in the same folder as the real one and holds it until stopped (at most a
// minute, so it never lingers).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

int main() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (!xdg || xdg[0] != '/') return 2;
  std::string dir = std::string(xdg) + "/com.velmont.larchwell";
  ::mkdir(dir.c_str(), 0700);
  dir += "/usage";
  ::mkdir(dir.c_str(), 0700);
  if (FILE* starts = std::fopen((dir + "/fake_starts").c_str(), "a")) {
    std::fprintf(starts, "%d\n", static_cast<int>(::getpid()));
    std::fclose(starts);
  }
  std::printf("fake tracker %d: out\n", static_cast<int>(::getpid()));
  std::fflush(stdout);
  std::fprintf(stderr, "fake tracker %d: err\n", static_cast<int>(::getpid()));
  const int fd = ::open((dir + "/tracker.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return 1;
  ::alarm(60);
  for (;;) ::pause();
}
