#pragma once

#include <QString>

#include <thread>

namespace pm::host {

// Reads the system's font configuration and lists its fonts on a thread of its own while the window,
// the store and the keychain are being set up, so the first screen's text does not wait for it.
// Where the icon font is also installed uncompressed, that face is used: the compressed one is
// unpacked again at every start. Whoever needs fonts before the thread is done waits for it inside
// Qt's font database; the destructor waits for the thread.
class FontWarmUp {
 public:
  explicit FontWarmUp(QString iconFontFile = uncompressedIconFont());
  ~FontWarmUp();
  FontWarmUp(const FontWarmUp&) = delete;
  FontWarmUp& operator=(const FontWarmUp&) = delete;

  // The installed TrueType face of "Material Icons" under the data folders; empty when there is none.
  static QString uncompressedIconFont();

 private:
  std::thread _thread;
};

}  // namespace pm::host
