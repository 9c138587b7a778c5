#include "core/router/app_router.h"

#include "core/router/navigator.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include <map>

namespace pm {

namespace {

std::map<QString, PageBuilder>& screenRegistry() {
  static std::map<QString, PageBuilder> registry;
  return registry;
}

// "/home/study/" and "home//study" are "/home/study"; the query is kept apart.
QString normalisedPath(const QString& location, QString* query = nullptr) {
  const qsizetype mark = location.indexOf(QLatin1Char('?'));
  const QString path = mark < 0 ? location : location.left(mark);
  if (query) *query = mark < 0 ? QString() : location.mid(mark);
  const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return QLatin1Char('/') + segments.join(QLatin1Char('/'));
}

QString normalisedLocation(const QString& location) {
  QString query;
  const QString path = normalisedPath(location, &query);
  return path + query;
}

QWidget* plainPage(const QString& title, const QString& detail, const QString& objectName) {
  auto* page = new QWidget;
  page->setObjectName(objectName);
  auto* layout = new QVBoxLayout(page);
  layout->addStretch();
  for (const QString& text : {title, detail}) {
    if (text.isEmpty()) continue;
    auto* label = new QLabel(text, page);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  layout->addStretch();
  return page;
}

}  // namespace

void setRouteScreen(const QString& routePattern, PageBuilder builder) {
  if (builder) {
    screenRegistry()[routePattern] = std::move(builder);
  } else {
    screenRegistry().erase(routePattern);
  }
}

void clearRouteScreens() { screenRegistry().clear(); }

struct AppRouter::Match {
  RouteState state;
  struct Link {
    const RouteDef* route;
    QString pattern;
    QString path;
  };
  std::vector<Link> chain;
  bool inShell = false;
};

namespace {

template <typename MatchT>
bool matchRoutes(const std::vector<RouteDef>& routes, const QStringList& segments, qsizetype index,
                 const QString& patternPrefix, const QString& pathPrefix, bool inShell, MatchT& out) {
  for (const RouteDef& route : routes) {
    if (route.shell) {
      if (matchRoutes(route.routes, segments, index, patternPrefix, pathPrefix, true, out)) return true;
      continue;
    }
    const QStringList own = route.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (own.isEmpty() || index + own.size() > segments.size()) continue;
    QMap<QString, QString> params;
    bool fits = true;
    for (qsizetype k = 0; k < own.size() && fits; ++k) {
      const QString& part = own[k];
      if (part.startsWith(QLatin1Char(':'))) {
        const QString value = QUrl::fromPercentEncoding(segments[index + k].toUtf8());
        if (value.isEmpty()) fits = false;
        params.insert(part.mid(1), value);
      } else {
        fits = part == segments[index + k];
      }
    }
    if (!fits) continue;
    const QString pattern = patternPrefix + QLatin1Char('/') + own.join(QLatin1Char('/'));
    const QString path = pathPrefix + QLatin1Char('/') + segments.mid(index, own.size()).join(QLatin1Char('/'));
    const auto savedParams = out.state.pathParameters;
    out.chain.push_back({&route, pattern, path});
    out.state.pathParameters.insert(params);
    if (index + own.size() == segments.size()) {
      out.inShell = inShell;
      return true;
    }
    if (matchRoutes(route.routes, segments, index + own.size(), pattern, path, inShell, out)) return true;
    out.chain.pop_back();
    out.state.pathParameters = savedParams;
  }
  return false;
}

}  // namespace

AppRouter::AppRouter(Config config, QObject* parent) : QObject(parent), _config(std::move(config)) {
  for (const RouteDef& route : _config.routes)
    if (route.shell) _shellRoute = &route;
  go(_config.initialLocation);
}

AppRouter::~AppRouter() {
  // Pages may be in the middle of handling an event: let the loop drop them.
  if (_root) {
    _root->hide();
    _root->deleteLater();
  }
}

Navigator* AppRouter::rootNavigator() {
  if (!_root) {
    _root = new Navigator;
    _root->setObjectName(QStringLiteral("rootNavigator"));
    render();
  }
  return _root;
}

AppRouter::Match AppRouter::matchLocation(const QString& location) const {
  Match match;
  QString query;
  const QString path = normalisedPath(location, &query);
  match.state.location = path + query;
  match.state.path = path;
  const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (!matchRoutes(_config.routes, segments, 0, QString(), QString(), false, match)) {
    match.chain.clear();
    match.state.pathParameters.clear();
    match.state.matchedLocation = path;  // so the redirect still sees where the user wanted to go
    match.state.error = QStringLiteral("Page not found");
    return match;
  }
  match.state.matchedLocation = match.chain.back().path;
  return match;
}

AppRouter::Match AppRouter::resolve(const QString& location) const {
  QString current = normalisedLocation(location);
  int redirects = 0;
  for (;;) {
    Match match = matchLocation(current);
    std::optional<QString> next;
    if (_config.redirect) next = _config.redirect(match.state);
    if (!next && match.state.error.isEmpty()) {
      for (const auto& link : match.chain) {
        if (link.route->redirect && (next = link.route->redirect(match.state))) break;
      }
    }
    if (!next || normalisedLocation(*next) == current) return match;
    if (++redirects > _config.redirectLimit) {
      Match failed;
      failed.state.location = normalisedLocation(location);
      failed.state.path = normalisedPath(location);
      failed.state.error = QStringLiteral("Too many redirects");
      return failed;
    }
    current = normalisedLocation(*next);
  }
}

std::vector<AppRouter::Entry> AppRouter::entriesFor(const Match& match, bool wholeChain) const {
  std::vector<Entry> entries;
  if (!match.state.error.isEmpty()) {
    Entry entry;
    entry.state = match.state;
    entries.push_back(std::move(entry));
    return entries;
  }
  for (std::size_t i = wholeChain ? 0 : match.chain.size() - 1; i < match.chain.size(); ++i) {
    const auto& link = match.chain[i];
    // A route without a page of its own (a redirect-only route) adds nothing to the stack.
    if (link.route->screenName.isEmpty() && !link.route->builder) continue;
    Entry entry;
    entry.state = match.state;
    if (i + 1 < match.chain.size()) {
      entry.state.location = link.path;
      entry.state.path = link.path;
      entry.state.matchedLocation = link.path;
    }
    entry.pattern = link.pattern;
    entry.screenName = link.route->screenName;
    entry.builder = link.route->builder;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<AppRouter::Entry> AppRouter::reuse(std::vector<Entry> next, std::vector<Entry>& previous) {
  for (std::size_t i = 0; i < next.size() && i < previous.size(); ++i) {
    if (previous[i].state.location != next[i].state.location || !previous[i].state.error.isEmpty()) break;
    next[i].page = previous[i].page;
  }
  return next;
}

void AppRouter::apply(std::vector<Entry> shell, std::vector<Entry> root, bool keepShell) {
  const QString before = _rootEntries.empty() && _shellEntries.empty() ? QString() : location();
  if (!keepShell) _shellEntries = reuse(std::move(shell), _shellEntries);
  _rootEntries = reuse(std::move(root), _rootEntries);
  render();
  if (location() != before) Q_EMIT locationChanged(location());
}

void AppRouter::go(const QString& location) {
  Match match = resolve(location);
  if (match.inShell && match.state.error.isEmpty()) {
    apply(entriesFor(match, true), {}, false);
  } else {
    apply({}, entriesFor(match, true), true);
  }
}

void AppRouter::push(const QString& location) {
  Match match = resolve(location);
  std::vector<Entry> leaf = entriesFor(match, false);
  if (match.inShell && match.state.error.isEmpty()) {
    std::vector<Entry> shell = _shellEntries;
    for (auto& e : leaf) shell.push_back(std::move(e));
    apply(std::move(shell), {}, false);
  } else {
    std::vector<Entry> root = _rootEntries;
    for (auto& e : leaf) root.push_back(std::move(e));
    apply({}, std::move(root), true);
  }
}

bool AppRouter::canPop() const { return _rootEntries.size() > (_shellEntries.empty() ? 1u : 0u) || _shellEntries.size() > 1; }

void AppRouter::pop() {
  if (!canPop()) return;
  if (!_rootEntries.empty()) {
    std::vector<Entry> root = _rootEntries;
    root.pop_back();
    apply({}, std::move(root), true);
  } else {
    std::vector<Entry> shell = _shellEntries;
    shell.pop_back();
    apply(std::move(shell), {}, false);
  }
}

void AppRouter::goShellBranchStart() {
  if (!_shellRoute || _shellRoute->routes.empty()) return;
  go(_shellRoute->routes.front().path);
}

void AppRouter::refresh() {
  if (_rootEntries.empty() && _shellEntries.empty()) return;
  const QString current = location();
  Match match = resolve(current);
  if (match.state.location == current && match.state.error.isEmpty()) return;
  if (!match.state.error.isEmpty() && state().error == match.state.error) return;  // already on that error page
  go(match.state.error.isEmpty() ? match.state.location : current);
}

const RouteState& AppRouter::state() const {
  static const RouteState none;
  if (!_rootEntries.empty()) return _rootEntries.back().state;
  if (!_shellEntries.empty()) return _shellEntries.back().state;
  return none;
}

QStringList AppRouter::shellStack() const {
  QStringList out;
  for (const auto& e : _shellEntries) out << e.state.location;
  return out;
}

QStringList AppRouter::rootStack() const {
  QStringList out;
  for (const auto& e : _rootEntries) out << e.state.location;
  return out;
}

QWidget* AppRouter::buildPage(Entry& entry) {
  if (entry.page) return entry.page;
  QWidget* page = nullptr;
  if (!entry.state.error.isEmpty()) {
    page = plainPage(entry.state.error, entry.state.location, QStringLiteral("errorPage"));
  } else if (auto it = screenRegistry().find(entry.pattern); it != screenRegistry().end()) {
    page = it->second(entry.state);
  } else if (entry.builder) {
    page = entry.builder(entry.state);
  }
  if (!page) page = plainPage(entry.screenName, entry.pattern, QStringLiteral("placeholder:") + entry.pattern);
  entry.page = page;
  return page;
}

void AppRouter::render() {
  if (!_root) return;
  if (!_shellEntries.empty() && !_shellPage && _shellRoute) {
    auto* navigator = new Navigator;
    navigator->setObjectName(QStringLiteral("shellNavigator"));
    _shellNavigator = navigator;
    _shellPage = _shellRoute->shell(*this, navigator);
    if (!_shellPage) _shellPage = navigator;
  }
  if (_shellNavigator) {
    std::vector<QWidget*> pages;
    for (auto& e : _shellEntries) pages.push_back(buildPage(e));
    _shellNavigator->setPages(pages);
  }
  std::vector<QWidget*> pages;
  if (_shellPage) pages.push_back(_shellPage);  // kept below the other routes' pages
  for (auto& e : _rootEntries) pages.push_back(buildPage(e));
  _root->setPages(pages);
}

}  // namespace pm
