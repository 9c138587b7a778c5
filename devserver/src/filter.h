#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pm::devserver {

using Json = nlohmann::ordered_json;

// What a rule reads beside the literals: the record's fields and relation paths, the request (`@request.*`) and
// the rows of other collections (`@collection.name[:alias].field`, each alias one row, any row that makes the
// expression hold).
class RuleContext {
 public:
  virtual ~RuleContext() = default;
  // A field, a relation path or an `@request.` value; null when absent.
  virtual Json value(const std::string& ident) const = 0;
  // Every row of a collection; the same vector for the life of the context.
  virtual const std::vector<Json>& rows(const std::string& collection) const = 0;
  // The positions in rows() by the text of one field's value (RowIndexes builds them).
  virtual const std::unordered_multimap<std::string, std::size_t>& index(const std::string& collection,
                                                                         const std::string& field) const = 0;
};

// Indexes of rows by a field, built on first use and kept as long as the rows they point into.
class RowIndexes {
 public:
  const std::unordered_multimap<std::string, std::size_t>& of(const std::vector<Json>& rows,
                                                              const std::string& collection,
                                                              const std::string& field);

 private:
  std::map<std::pair<std::string, std::string>, std::unordered_multimap<std::string, std::size_t>> _indexes;
};

// The part of PocketBase's filter language that the app sends:
//   expr   := item (("&&" | "||") item)*      "&&" binds tighter than "||"
//   item   := "(" expr ")" | operand op operand
//   op     := = != < <= > >= ~ !~ ?= ?!= ?< ?<= ?> ?>= ?~ ?!~
//   operand:= identifier | 'text' | "text" | number | null | true | false
// Quoted texts decode \" \' \\ \/ \n \r \t \b \f \uXXXX. Whitespace is space, tab, newline; "//" starts a comment.
// A client's filter names fields only; a rule (Options::rule) also names relation paths (`group_id.created_by`),
// modifiers (`@request.body.user:isset`) and `@collection` aliases.
class Filter {
 public:
  struct Node;
  struct Options {
    // Rules name relation paths (`group_id.created_by`), modifiers (`:isset`) and other collections.
    bool rule = false;
  };

  // Parses; on failure returns none and sets `error`.
  static std::optional<Filter> parse(std::string_view text, std::string* error = nullptr);
  static std::optional<Filter> parse(std::string_view text, Options options, std::string* error = nullptr);

  bool matches(const Json& record) const;
  bool matches(const RuleContext& context) const;
  // Every identifier that names a field (not literals, `@request.` or `@collection.`).
  std::vector<std::string> fieldNames() const;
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

  // A field as the database holds it: its JSON path in the stored record and how its values compare.
  struct SqlField {
    enum class Kind { Text, Number, Bool } kind = Kind::Text;
    std::string name;  // the schema's name of the field, letters, digits and '_' only
  };
  struct Sql {
    std::string text;          // a condition over the table's `data` column
    std::vector<Json> params;  // bound to its `?` in order
  };
  // The filter as an SQL condition that holds for exactly the stored records matches() holds for: each
  // comparison a field that `field` knows (none: the filter is not translated) against a literal of its kind,
  // joined by && and ||. Literals are bound parameters; only `field`'s names reach the text.
  std::optional<Sql> toSql(const std::function<std::optional<SqlField>(const std::string&)>& field) const;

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
