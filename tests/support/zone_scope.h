#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace pm::test {

// Puts the process in another time zone for a scope.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) : _had(qEnvironmentVariableIsSet("TZ")), _old(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ZoneScope() {
    if (_had) {
      qputenv("TZ", _old);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  bool _had;
  QByteArray _old;
};

}  // namespace pm::test
