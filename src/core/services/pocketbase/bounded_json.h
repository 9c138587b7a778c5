#pragma once

#include "core/services/pocketbase/pb_types.h"

#include <QByteArrayView>

#include <optional>

namespace pm {

// JSON read from the network: the nesting depth is checked by a linear scan before the parser sees
// the text, so a deeply nested answer can neither exhaust the stack nor cost time.
struct BoundedJson {
  enum class Outcome { Ok, Empty, TooDeep, Invalid };
  Outcome outcome = Outcome::Empty;
  Json value;  // null unless Ok
};

// Whether no array or object in the text nests deeper than maxDepth (a top-level object is depth 1).
// Brackets inside strings do not count; malformed text is left for the parser to reject.
bool jsonDepthWithin(QByteArrayView text, int maxDepth);

BoundedJson parseBoundedJson(QByteArrayView text, int maxDepth);

// How many elements the "items" array of a list answer holds, counted by a scan of the text without
// decoding it; nothing when the text has no such array at the top level. A hint only: the text is
// not checked to be valid JSON.
std::optional<qsizetype> countListItems(QByteArrayView text);

}  // namespace pm
