#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pm::devserver {

using Json = nlohmann::ordered_json;

// The part of PocketBase's filter language that the app sends:
//   expr   := item (("&&" | "||") item)*      "&&" binds tighter than "||"
//   item   := "(" expr ")" | operand op operand
//   op     := = != < <= > >= ~ !~ ?= ?!= ?< ?<= ?> ?>= ?~ ?!~
//   operand:= identifier | 'text' | "text" | number | null | true | false
// Quoted texts decode \" \' \\ \/ \n \r \t \b \f \uXXXX. Whitespace is space, tab, newline; "//" starts a comment.
class Filter {
 public:
  struct Node;

  // Parses; on failure returns none and sets `error`.
  static std::optional<Filter> parse(std::string_view text, std::string* error = nullptr);

  bool matches(const Json& record) const;
  bool empty() const { return !_root; }
  // True when an identifier starts with "@request." or "@collection." (superuser only on PocketBase).
  bool usesRequestOrCollection() const { return _usesRequest; }
  // The text a record's field must equal for any record to match: a `field = 'text'` joined by && at the top
  // level (none when an || could let other records through).
  std::optional<std::string> equalityOn(std::string_view field) const;
  // The field and text when the whole filter is one `field = 'text'`.
  std::optional<std::pair<std::string, std::string>> soleEquality() const;
  // Whether any expression names the field.
  bool references(std::string_view field) const;

 private:
  std::shared_ptr<const Node> _root;
  bool _usesRequest = false;
};

// SQL LIKE with ESCAPE '\', ASCII case-insensitive.
bool likeMatch(std::string_view text, std::string_view pattern);
// How PocketBase turns a `~` text operand into a LIKE pattern.
std::string likePatternFor(std::string_view value);

// Total order used for sorting: null < numbers < texts (SQLite's order of storage classes).
int compareForSort(const Json& a, const Json& b);

struct SortField {
  std::string field;  // "@rowid" and "@random" are kept as given
  bool descending = false;
};
std::optional<std::vector<SortField>> parseSort(std::string_view text, std::string* error = nullptr);

}  // namespace pm::devserver
