#pragma once

#include "core/async/clock.h"

#include <QtGlobal>

namespace pm {

// Bounds on what the app accepts from a server, so a broken or hostile one can neither exhaust memory
// nor keep a call waiting forever. Each breach ends the call with a status-0 ClientResponseError.
struct ClientLimits {
  qint64 maxResponseBytes = 32 * 1024 * 1024;  // one answer's body, checked as it arrives
  qint64 maxStreamLineBytes = 1024 * 1024;     // one line (and one message) of the realtime stream
  int maxJsonDepth = 64;                       // nesting of arrays and objects in anything parsed
  Millis requestTimeout{30'000};               // per call, on the app clock; not the realtime stream
  int maxListPages = 1000;                     // getFullList, when the server announces no page count
};

}  // namespace pm
