#pragma once

#include <QString>

#include <pthread.h>
#include <future>
#include <thread>

namespace pm::host {

// Loads the system's font configuration (the font library reads and parses its files, several
// milliseconds) on a thread of its own from the first line of main: it needs nothing of Qt, so it runs
// while the libraries start and the application object is made. The destructor waits for the thread.
class FontConfigLoad {
 public:
  FontConfigLoad();
  ~FontConfigLoad();
  FontConfigLoad(const FontConfigLoad&) = delete;
  FontConfigLoad& operator=(const FontConfigLoad&) = delete;

  // Returns once the configuration is loaded.
  void wait() const;

 private:
  std::promise<void> _loaded;
  std::shared_future<void> _done;
  pthread_t _thread{};
  bool _started = false;
};

// Lists the system's fonts on a thread of its own while the window, the store and the keychain are
// being set up, so the first screen's text does not wait for it. With `config` it starts once that has
// loaded the configuration, which Qt would otherwise load a second time.
// Where the icon font is also installed uncompressed, that face is used: the compressed one is
// unpacked again at every start. Whoever needs fonts before the thread is done waits for it inside
// Qt's font database; the destructor waits for the thread.
class FontWarmUp {
 public:
  explicit FontWarmUp(const FontConfigLoad* config = nullptr, QString iconFontFile = uncompressedIconFont());
  ~FontWarmUp();
  FontWarmUp(const FontWarmUp&) = delete;
  FontWarmUp& operator=(const FontWarmUp&) = delete;

  // The installed TrueType face of "Material Icons" under the data folders; empty when there is none.
  static QString uncompressedIconFont();

 private:
  std::thread _thread;
};

}  // namespace pm::host
