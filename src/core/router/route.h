#pragma once

#include <QMap>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace pm {

class AppRouter;

// What a page builder and a redirect see of one location.
struct RouteState {
  QString location;         // as asked for, with its query
  QString path;             // the location's path, normalised (no trailing "/")
  QString matchedLocation;  // the path that the matched routes cover (the whole path when none matches)
  QMap<QString, QString> pathParameters;
  QString error;            // set on the error page (no route, too many redirects)

  QString param(const QString& name) const { return pathParameters.value(name); }
};

using PageBuilder = std::function<QWidget*(const RouteState&)>;
// A redirect gives the location to go to instead, or none to stay.
using RouteRedirect = std::function<std::optional<QString>(const RouteState&)>;
// Builds the shell page around the shell's own navigator (given as a widget to place).
using ShellBuilder = std::function<QWidget*(AppRouter& router, QWidget* navigator)>;

// One entry of a route table. A page route's path is absolute at the top ("/login") and relative
// below ("study", ":groupId"); a shell route has no path and holds top-level routes shown inside
// the shell's navigator.
struct RouteDef {
  QString path;
  QString screenName;      // what the placeholder page names until the screen exists
  PageBuilder builder;     // none: the placeholder page naming screenName
  RouteRedirect redirect;  // a route-level redirect
  std::vector<RouteDef> routes;
  ShellBuilder shell;      // set on a shell route

  static RouteDef page(QString path, QString screenName, std::vector<RouteDef> children = {}) {
    RouteDef def;
    def.path = std::move(path);
    def.screenName = std::move(screenName);
    def.routes = std::move(children);
    return def;
  }
  static RouteDef redirecting(QString path, RouteRedirect redirect) {
    RouteDef def;
    def.path = std::move(path);
    def.redirect = std::move(redirect);
    return def;
  }
  static RouteDef shellRoute(ShellBuilder builder, std::vector<RouteDef> children) {
    RouteDef def;
    def.shell = std::move(builder);
    def.routes = std::move(children);
    return def;
  }
};

}  // namespace pm
