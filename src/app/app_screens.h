#pragma once

#include "core/router/route.h"

#include <QString>
#include <QStringList>

namespace pm {

// The full path patterns of the route table's pages ("/home/group/:groupId"), in table order.
QStringList appRoutePatterns();

// Registers the screen of one page of the route table (a pattern of route_paths). Throws Error for a
// pattern the table has no page for, so a misspelt or removed path fails at start and in tests rather
// than leaving the placeholder page.
void registerAppScreen(const QString& routePattern, PageBuilder builder);

// Registers the screens that exist; each screen adds its line here.
void registerAppScreens();

}  // namespace pm
