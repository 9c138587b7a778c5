#pragma once

#include "tracker/sources.h"

#include <memory>
#include <optional>
#include <string>

namespace pm::tracker {

// The X11 side of the tracker: the active window's WM_CLASS class (EWMH _NET_ACTIVE_WINDOW on the root
// window), the screen saver / lock state and the input idle time (XScreenSaver extension).
class X11Session : public FrontmostSource, public IdleSource {
 public:
  // None when no X display can be opened.
  static std::unique_ptr<X11Session> open();
  ~X11Session() override;

  int connectionFd() const;
  // Reads every queued event; true when the active window or the screen saver state changed.
  bool processEvents();
  // Sends buffered requests to the server.
  void flush();
  // The connection to the X server is gone (the session ended).
  bool lost() const { return _lost; }

  std::optional<std::string> frontmostAppId() override;
  double secondsSinceLastInput() override;

  struct Impl;

 private:
  explicit X11Session(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> _impl;
  bool _lost = false;
};

}  // namespace pm::tracker
