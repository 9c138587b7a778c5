#pragma once
// The collections, their typed fields, unique indexes and access rules, read from a file in the form a
// PocketBase server imports (backend/pb_schema.json). Rules are kept parsed: none for a locked operation.
#include "filter.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace pm::devserver {

enum class Op { List, View, Create, Update, Delete };

struct FieldDef {
  std::string name, type;  // text, number, bool, json, date, relation, file, email, password, autodate
  bool required = false, system = false, hidden = false, onlyInt = false, protectedFile = false;
  std::string pattern;
  std::optional<double> min, max;
  std::string target;  // relation: the collection's name
  int maxSelect = 1;
};

struct CollectionDef {
  std::string name, id, type;
  std::vector<FieldDef> fields;
  std::array<std::optional<Filter>, 5> rules;  // by Op; none: superusers only
  std::vector<std::vector<std::string>> unique;
  std::vector<std::vector<std::string>> indexes;  // the fields of every index, unique or not
  const FieldDef* field(const std::string& name) const;
  const std::optional<Filter>& rule(Op op) const { return rules[static_cast<int>(op)]; }
};

class Schema {
 public:
  // Reads the file; none with `error` set when it cannot be read, or a rule does not parse or names a field
  // its collection lacks.
  static std::optional<Schema> load(const std::string& path, std::string& error);
  static std::optional<Schema> parse(const Json& collections, std::string& error);
  // The file the server reads when it is given none.
  static std::string defaultPath();

  const CollectionDef* find(const std::string& nameOrId) const;
  const std::vector<CollectionDef>& collections() const { return _collections; }
  std::vector<std::string> names() const;

 private:
  std::vector<CollectionDef> _collections;
};

// Whether a filter or sort may name this: a field of the collection (hidden ones excepted) or a relation path
// through its relations.
bool knownField(const Schema& schema, const CollectionDef& c, const std::string& path);

}  // namespace pm::devserver

namespace pm::devserver {

// A submitted value as the field stores it, the way PocketBase casts it: null is the zero value, texts from a
// form become numbers and booleans, a date is kept in UTC as "YYYY-MM-DD HH:MM:SS.mmmZ". None when the value
// cannot be one of the field's (a date that is no date).
std::optional<Json> coerceValue(const FieldDef& f, const Json& value);
// The value a field has when nothing was submitted.
Json zeroValue(const FieldDef& f);
// A field error for a stored value that breaks the field's constraints (required, pattern, min); null when none.
Json constraintError(const FieldDef& f, const Json& value);

}  // namespace pm::devserver
