#pragma once

#include "tracker/sources.h"

#include <ctime>
#include <map>
#include <optional>
#include <string>

namespace pm::tracker::test {

struct FakeIdle : IdleSource {
  double seconds = 0;
  double secondsSinceLastInput() override { return seconds; }
};

struct FakeFrontmost : FrontmostSource {
  std::optional<std::string> appId;
  std::optional<std::string> frontmostAppId() override { return appId; }
};

struct FakeBrowser : BrowserSource {
  std::map<std::string, TabAnswer> answers;  // only these apps are browsers
  int asked = 0;
  bool knowsApp(const std::string& appId) const override { return answers.count(appId) > 0; }
  TabAnswer frontTabAddress(const std::string& appId) override {
    ++asked;
    return answers.at(appId);
  }
  void showAddress(const std::string& appId, const std::string& address) {
    answers[appId] = TabAnswer{TabAnswer::Status::Ok, address};
  }
};

// Epoch seconds of a local wall-clock time (the tests run in Europe/Brussels).
inline double localTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return static_cast<double>(std::mktime(&t));
}

}  // namespace pm::tracker::test
