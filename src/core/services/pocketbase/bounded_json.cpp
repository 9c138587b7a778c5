#include "core/services/pocketbase/bounded_json.h"

namespace pm {

bool jsonDepthWithin(QByteArrayView text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > maxDepth) return false;
        break;
      case ']':
      case '}':
        // Unbalanced closers are the parser's to reject; never let them buy extra depth.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

BoundedJson parseBoundedJson(QByteArrayView text, int maxDepth) {
  BoundedJson result;
  if (text.trimmed().isEmpty()) return result;
  if (!jsonDepthWithin(text, maxDepth)) {
    result.outcome = BoundedJson::Outcome::TooDeep;
    return result;
  }
  Json value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) {
    result.outcome = BoundedJson::Outcome::Invalid;
    return result;
  }
  result.outcome = BoundedJson::Outcome::Ok;
  result.value = std::move(value);
  return result;
}

}  // namespace pm
