#pragma once

#include "core/router/route.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace pm {

class Navigator;

// Builds the page for a full route pattern ("/home/group/:groupId") in place of the route table's own
// builder. Screens register here as they come; an unregistered route shows a page naming its screen.
void setRouteScreen(const QString& routePattern, PageBuilder builder);
void clearRouteScreens();

// A small declarative router: a route table with nested routes and path parameters, one top-level
// redirect run before every navigation and on refresh(), route-level redirects, a redirect limit,
// and one shell route whose pages live in the shell's own navigator (kept while other top-level
// routes are shown). Pages are built only once a root navigator exists (rootNavigator()).
class AppRouter : public QObject {
  Q_OBJECT

 public:
  struct Config {
    std::vector<RouteDef> routes;
    QString initialLocation = QStringLiteral("/");
    RouteRedirect redirect;
    int redirectLimit = 5;
  };

  explicit AppRouter(Config config, QObject* parent = nullptr);
  ~AppRouter() override;

  // The root navigator, made on first call; the caller places it. It goes (later) with the router.
  Navigator* rootNavigator();

  // Replaces the page stacks with the pages of the location's matched routes.
  void go(const QString& location);
  // Pushes the location's page on the navigator it belongs to.
  void push(const QString& location);
  bool canPop() const;
  void pop();
  // Goes to the start of the shell's branch, replacing the branch's page stack.
  void goShellBranchStart();
  // Re-runs the redirect on the current location; moves only when a redirect applies.
  void refresh();

  const RouteState& state() const;
  QString location() const { return state().location; }
  // The current location lies inside the shell.
  bool inShell() const { return _rootEntries.empty() && !_shellEntries.empty(); }
  // The shell's page locations, bottom first (kept while other routes are shown).
  QStringList shellStack() const;
  QStringList rootStack() const;

 Q_SIGNALS:
  void locationChanged(const QString& location);

 private:
  struct Match;
  struct Entry {
    RouteState state;
    QString pattern;  // full route pattern, for the screen registry
    QString screenName;
    PageBuilder builder;
    QPointer<QWidget> page;
  };

  // Redirects applied, then matched; an error state when nothing matches or the limit is passed.
  Match resolve(const QString& location) const;
  Match matchLocation(const QString& location) const;
  std::vector<Entry> entriesFor(const Match& match, bool wholeChain) const;
  void apply(std::vector<Entry> shell, std::vector<Entry> root, bool keepShell);
  void render();
  QWidget* buildPage(Entry& entry);
  static std::vector<Entry> reuse(std::vector<Entry> next, std::vector<Entry>& previous);

  Config _config;
  const RouteDef* _shellRoute = nullptr;
  std::vector<Entry> _shellEntries;
  std::vector<Entry> _rootEntries;
  QPointer<Navigator> _root;
  QPointer<QWidget> _shellPage;
  QPointer<Navigator> _shellNavigator;
};

}  // namespace pm
