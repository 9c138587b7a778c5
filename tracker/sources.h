#pragma once

#include <optional>
#include <string>

namespace pm::tracker {

// Identifier reported for the lock screen / screen saver; it never counts as usage.
inline constexpr const char* kLoginWindowId = "login-window";

// The application in front: its identifier (X11: the WM_CLASS class), or none.
class FrontmostSource {
 public:
  virtual ~FrontmostSource() = default;
  virtual std::optional<std::string> frontmostAppId() = 0;
};

// Seconds since the last input event of any kind, system-wide.
class IdleSource {
 public:
  virtual ~IdleSource() = default;
  virtual double secondsSinceLastInput() = 0;
};

// What a browser said when asked for the address of its front tab.
struct TabAnswer {
  enum class Status { Ok, Failed, Denied };
  Status status = Status::Failed;
  std::optional<std::string> address;  // the text result, when there is one
};

// Asks a browser for the address of its front tab.
class BrowserSource {
 public:
  virtual ~BrowserSource() = default;
  // True for the applications this source knows how to ask.
  virtual bool knowsApp(const std::string& appId) const = 0;
  virtual TabAnswer frontTabAddress(const std::string& appId) = 0;
};

// Linux: no browser can be scripted, so browsers are keyed by their class alone.
class NoBrowserSource : public BrowserSource {
 public:
  bool knowsApp(const std::string&) const override { return false; }
  TabAnswer frontTabAddress(const std::string&) override { return {}; }
};

}  // namespace pm::tracker
