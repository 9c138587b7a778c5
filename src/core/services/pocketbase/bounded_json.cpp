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

std::optional<qsizetype> countListItems(QByteArrayView text) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  qsizetype keyStart = -1;  // the last text closed at depth 1 (a key of the answer)
  QByteArrayView lastKey;
  bool inItems = false;
  bool anyItem = false;
  qsizetype separators = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') {
        inString = false;
        if (depth == 1 && keyStart >= 0) lastKey = text.sliced(keyStart, i - keyStart);
      }
      continue;
    }
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '\r': continue;
      case '"':
        inString = true;
        keyStart = i + 1;
        break;
      case '[':
      case '{':
        if (depth == 1 && c == '[' && lastKey == QByteArrayView("items")) inItems = true;
        ++depth;
        break;
      case ']':
      case '}':
        if (depth == 2 && inItems) return anyItem ? separators + 1 : 0;
        if (depth > 0) --depth;
        break;
      case ',':
        if (depth == 2 && inItems) ++separators;
        break;
      default: break;
    }
    if (depth >= 2 && inItems && !(depth == 2 && c == '[')) anyItem = true;
  }
  return std::nullopt;
}

}  // namespace pm
