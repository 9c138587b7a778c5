#include "filter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <variant>

namespace pm::devserver {

namespace {

enum class Op { Eq, Neq, Lt, Lte, Gt, Gte, Like, NotLike };

struct Operand {
  enum class Kind { Field, Text, Number, Null, True, False } kind = Kind::Null;
  std::string text;  // field name or text value
  double number = 0;
  // A field of an "@collection.name:alias" join, split once when parsed: ("name:alias", its field).
  std::optional<std::pair<std::string, std::string>> ref;
};

std::optional<std::pair<std::string, std::string>> collectionRef(const std::string& id);

// A scalar as SQL sees it: null, number or text.
struct Scalar {
  enum class Kind { Null, Number, Text } kind = Kind::Null;
  double number = 0;
  std::string text;
};

std::optional<double> parseNumber(std::string_view s) {
  // -?digits[.digits]
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  const std::size_t intStart = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == intStart) return std::nullopt;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t fracStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == fracStart) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc()) return std::nullopt;
  return v;
}

std::string numberText(double v) {
  if (std::floor(v) == v && std::fabs(v) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

Scalar scalarOf(const Json& v) {
  Scalar s;
  if (v.is_null()) return s;
  if (v.is_boolean()) {
    s.kind = Scalar::Kind::Number;
    s.number = v.get<bool>() ? 1 : 0;
  } else if (v.is_number()) {
    s.kind = Scalar::Kind::Number;
    s.number = v.get<double>();
  } else if (v.is_string()) {
    s.kind = Scalar::Kind::Text;
    s.text = v.get<std::string>();
  } else {
    s.kind = Scalar::Kind::Text;
    s.text = v.dump();
  }
  return s;
}

std::string textOf(const Scalar& s) {
  switch (s.kind) {
    case Scalar::Kind::Null: return "";
    case Scalar::Kind::Number: return numberText(s.number);
    case Scalar::Kind::Text: return s.text;
  }
  return "";
}

bool isEmptyLike(const Scalar& s) { return s.kind == Scalar::Kind::Null || (s.kind == Scalar::Kind::Text && s.text.empty()); }

bool scalarEquals(const Scalar& a, const Scalar& b) {
  // = treats null and "" alike (PocketBase compiles `a = ""` to `a = '' OR a IS NULL`).
  if (isEmptyLike(a) || isEmptyLike(b)) return isEmptyLike(a) && isEmptyLike(b);
  if (a.kind == Scalar::Kind::Number && b.kind == Scalar::Kind::Number) return a.number == b.number;
  if (a.kind == Scalar::Kind::Text && b.kind == Scalar::Kind::Text) return a.text == b.text;
  const Scalar& num = a.kind == Scalar::Kind::Number ? a : b;
  const Scalar& txt = a.kind == Scalar::Kind::Number ? b : a;
  const auto parsed = parseNumber(txt.text);
  return parsed && *parsed == num.number;
}

// Ordering for < <= > >=; a null side takes the zero value of the other side's type (non-nullable fields).
int scalarCompare(Scalar a, Scalar b) {
  if (a.kind == Scalar::Kind::Null && b.kind == Scalar::Kind::Null) return 0;
  if (a.kind == Scalar::Kind::Null) a = b.kind == Scalar::Kind::Number ? Scalar{Scalar::Kind::Number, 0, {}} : Scalar{Scalar::Kind::Text, 0, {}};
  if (b.kind == Scalar::Kind::Null) b = a.kind == Scalar::Kind::Number ? Scalar{Scalar::Kind::Number, 0, {}} : Scalar{Scalar::Kind::Text, 0, {}};
  if (a.kind == Scalar::Kind::Text && b.kind == Scalar::Kind::Number) {
    if (auto p = parseNumber(a.text)) a = Scalar{Scalar::Kind::Number, *p, {}};
  } else if (a.kind == Scalar::Kind::Number && b.kind == Scalar::Kind::Text) {
    if (auto p = parseNumber(b.text)) b = Scalar{Scalar::Kind::Number, *p, {}};
  }
  if (a.kind == Scalar::Kind::Number && b.kind == Scalar::Kind::Number) return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
  if (a.kind == Scalar::Kind::Number) return -1;
  if (b.kind == Scalar::Kind::Number) return 1;
  const int c = a.text.compare(b.text);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool hasUnescapedPercent(std::string_view v) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\') {
      ++i;
      continue;
    }
    if (v[i] == '%') return true;
  }
  return false;
}

}  // namespace

std::string likePatternFor(std::string_view value) {
  if (hasUnescapedPercent(value)) return std::string(value);
  std::string out = "%";
  for (char c : value) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

namespace {

// Length of the UTF-8 sequence that starts with this byte (1 for stray bytes).
std::size_t utf8Len(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c >> 5) == 6) return 2;
  if ((c >> 4) == 14) return 3;
  if ((c >> 3) == 30) return 4;
  return 1;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the pattern unit at p[pi] (a literal, an escaped literal or `_`) matches the character at t[ti];
// sets the bytes each side takes.
bool unitMatches(std::string_view t, std::size_t ti, std::string_view p, std::size_t pi, std::size_t& pn, std::size_t& tn) {
  if (p[pi] == '_') {
    pn = 1;
    tn = utf8Len(static_cast<unsigned char>(t[ti]));
    return true;
  }
  std::size_t lit = pi;
  if (p[pi] == '\\' && pi + 1 < p.size()) lit = pi + 1;
  const std::size_t n = std::min(utf8Len(static_cast<unsigned char>(p[lit])), p.size() - lit);
  pn = lit - pi + n;
  tn = n;
  if (n == 1) return lowerAscii(t[ti]) == lowerAscii(p[lit]);
  return t.substr(ti, n) == p.substr(lit, n);
}

}  // namespace

// Left to right with one resume point, the last `%`: when a unit fails, that `%` takes one more character and
// the match resumes after it. No choice is ever revisited beyond that, so the time is at most text length times
// pattern length, whatever the pattern (a recursive match took exponential time on "%a%a%a%a%b").
bool likeMatch(std::string_view t, std::string_view p) {
  std::size_t ti = 0, pi = 0;
  std::size_t resumeP = std::string_view::npos, resumeT = 0;
  while (ti < t.size()) {
    if (pi < p.size() && p[pi] == '%') {
      while (pi < p.size() && p[pi] == '%') ++pi;
      if (pi == p.size()) return true;
      resumeP = pi;
      resumeT = ti;
      continue;
    }
    std::size_t pn = 0, tn = 0;
    if (pi < p.size() && unitMatches(t, ti, p, pi, pn, tn) && ti + tn <= t.size()) {
      pi += pn;
      ti += tn;
      continue;
    }
    if (resumeP == std::string_view::npos) return false;
    resumeT = std::min(t.size(), resumeT + utf8Len(static_cast<unsigned char>(t[resumeT])));
    ti = resumeT;
    pi = resumeP;
  }
  while (pi < p.size() && p[pi] == '%') ++pi;
  return pi == p.size();
}


int compareForSort(const Json& a, const Json& b) {
  const Scalar x = scalarOf(a), y = scalarOf(b);
  if (x.kind != y.kind) return static_cast<int>(x.kind) < static_cast<int>(y.kind) ? -1 : 1;
  if (x.kind == Scalar::Kind::Null) return 0;
  if (x.kind == Scalar::Kind::Number) return x.number < y.number ? -1 : (x.number > y.number ? 1 : 0);
  const int c = x.text.compare(y.text);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---- parser ----

struct Filter::Node {
  // A group is a list of (joinedByAnd, node); a leaf is an expression.
  bool isGroup = false;
  std::vector<std::pair<bool, std::shared_ptr<const Node>>> items;
  Operand left, right;
  Op op = Op::Eq;
  bool any = false;  // the ?-form
  // A group: the `@collection` aliases referenced only within it, chosen a row for in each of its AND-chains.
  mutable std::vector<std::string> ownAliases;
};

namespace {

constexpr std::size_t kMaxFilterLength = 3500;
constexpr int kMaxExpressions = 200;
constexpr int kMaxDepth = 32;

struct Token {
  enum class Kind { End, Ident, Text, Number, Op, And, Or, LParen, RParen } kind = Kind::End;
  std::string value;
};

class Parser {
 public:
  Parser(std::string_view s, bool rule) : _s(s), _rule(rule) {}

  bool run(std::shared_ptr<const Filter::Node>& out, bool& usesRequest, std::string& error) {
    if (!next(error)) return false;
    auto node = parseGroup(0, error);
    if (!node) return false;
    if (_tok.kind != Token::Kind::End) {
      error = "unexpected token after expression";
      return false;
    }
    out = node;
    usesRequest = _usesRequest;
    return true;
  }

 private:
  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }
  static bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#'; }
  static bool identPart(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == ':' || c == '@' || c == '#';
  }

  bool readText(char quote, std::string& out, std::string& error) {
    ++_i;  // opening quote
    while (_i < _s.size()) {
      const char c = _s[_i];
      if (c == quote) {
        ++_i;
        return true;
      }
      if (c != '\\') {
        out += c;
        ++_i;
        continue;
      }
      if (_i + 1 >= _s.size()) break;
      const char e = _s[_i + 1];
      _i += 2;
      switch (e) {
        case '"': out += '"'; break;
        case '\'': out += '\''; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          unsigned cp = 0;
          if (!readHex4(cp)) {
            error = "invalid \\u escape";
            return false;
          }
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned low = 0;
            if (_i + 1 < _s.size() && _s[_i] == '\\' && _s[_i + 1] == 'u') {
              _i += 2;
              if (!readHex4(low) || low < 0xDC00 || low > 0xDFFF) {
                error = "invalid surrogate pair";
                return false;
              }
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              error = "invalid surrogate pair";
              return false;
            }
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            error = "invalid surrogate pair";
            return false;
          }
          appendUtf8(out, cp);
          break;
        }
        default:
          error = "invalid escape sequence";
          return false;
      }
    }
    error = "unterminated quoted text";
    return false;
  }

  bool readHex4(unsigned& cp) {
    if (_i + 4 > _s.size()) return false;
    cp = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = _s[_i + k];
      cp <<= 4;
      if (h >= '0' && h <= '9') cp |= static_cast<unsigned>(h - '0');
      else if (h >= 'a' && h <= 'f') cp |= static_cast<unsigned>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') cp |= static_cast<unsigned>(h - 'A' + 10);
      else return false;
    }
    _i += 4;
    return true;
  }

  static void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool next(std::string& error) {
    for (;;) {
      while (_i < _s.size() && isSpace(_s[_i])) ++_i;
      if (_i + 1 < _s.size() && _s[_i] == '/' && _s[_i + 1] == '/') {
        while (_i < _s.size() && _s[_i] != '\n') ++_i;
        continue;
      }
      break;
    }
    _tok = Token{};
    if (_i >= _s.size()) return true;
    const char c = _s[_i];
    if (c == '(' || c == ')') {
      _tok.kind = c == '(' ? Token::Kind::LParen : Token::Kind::RParen;
      ++_i;
      return true;
    }
    if (c == '&' || c == '|') {
      if (_i + 1 < _s.size() && _s[_i + 1] == c) {
        _tok.kind = c == '&' ? Token::Kind::And : Token::Kind::Or;
        _i += 2;
        return true;
      }
      error = "unexpected character";
      return false;
    }
    if (c == '"' || c == '\'') {
      _tok.kind = Token::Kind::Text;
      return readText(c, _tok.value, error);
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t j = _i + 1;
      while (j < _s.size() && ((_s[j] >= '0' && _s[j] <= '9') || _s[j] == '.')) ++j;
      _tok.kind = Token::Kind::Number;
      _tok.value = std::string(_s.substr(_i, j - _i));
      _i = j;
      if (!parseNumber(_tok.value)) {
        error = "invalid number";
        return false;
      }
      return true;
    }
    if (identStart(c)) {
      std::size_t j = _i + 1;
      while (j < _s.size() && identPart(_s[j])) ++j;
      _tok.kind = Token::Kind::Ident;
      _tok.value = std::string(_s.substr(_i, j - _i));
      _i = j;
      return true;
    }
    static const char* ops[] = {"?!=", "?>=", "?<=", "?!~", "!=", ">=", "<=", "!~", "?=", "?>", "?<", "?~", "=", ">", "<", "~"};
    for (const char* op : ops) {
      const std::string_view o(op);
      if (_s.substr(_i, o.size()) == o) {
        _tok.kind = Token::Kind::Op;
        _tok.value = std::string(o);
        _i += o.size();
        return true;
      }
    }
    error = "unexpected character";
    return false;
  }

  bool operand(Operand& out, std::string& error) {
    switch (_tok.kind) {
      case Token::Kind::Text:
        out.kind = Operand::Kind::Text;
        out.text = _tok.value;
        break;
      case Token::Kind::Number:
        out.kind = Operand::Kind::Number;
        out.number = *parseNumber(_tok.value);
        break;
      case Token::Kind::Ident:
        if (_tok.value == "null") out.kind = Operand::Kind::Null;
        else if (_tok.value == "true") out.kind = Operand::Kind::True;
        else if (_tok.value == "false") out.kind = Operand::Kind::False;
        else {
          const std::string& id = _tok.value;
          if (id.rfind("@request.", 0) == 0 || id.rfind("@collection.", 0) == 0) {
            _usesRequest = true;
          } else if (!_rule && id.find_first_of(".:@#") != std::string::npos) {
            // relation paths, modifiers and macros are not part of what the app sends
            error = "unsupported identifier";
            return false;
          }
          out.kind = Operand::Kind::Field;
          out.text = id;
          out.ref = collectionRef(id);
        }
        break;
      default:
        error = "expected an operand";
        return false;
    }
    return next(error);
  }

  std::shared_ptr<const Filter::Node> parseGroup(int depth, std::string& error) {
    if (depth > kMaxDepth) {
      error = "too deeply nested";
      return nullptr;
    }
    auto group = std::make_shared<Filter::Node>();
    group->isGroup = true;
    bool joinAnd = true;
    for (;;) {
      std::shared_ptr<const Filter::Node> item;
      if (_tok.kind == Token::Kind::LParen) {
        if (!next(error)) return nullptr;
        item = parseGroup(depth + 1, error);
        if (!item) return nullptr;
        if (_tok.kind != Token::Kind::RParen) {
          error = "missing closing parenthesis";
          return nullptr;
        }
        if (!next(error)) return nullptr;
      } else {
        auto leaf = std::make_shared<Filter::Node>();
        if (!operand(leaf->left, error)) return nullptr;
        if (_tok.kind != Token::Kind::Op) {
          error = "expected an operator";
          return nullptr;
        }
        std::string op = _tok.value;
        if (op[0] == '?') {
          leaf->any = true;
          op.erase(0, 1);
        }
        if (op == "=") leaf->op = Op::Eq;
        else if (op == "!=") leaf->op = Op::Neq;
        else if (op == "<") leaf->op = Op::Lt;
        else if (op == "<=") leaf->op = Op::Lte;
        else if (op == ">") leaf->op = Op::Gt;
        else if (op == ">=") leaf->op = Op::Gte;
        else if (op == "~") leaf->op = Op::Like;
        else leaf->op = Op::NotLike;
        if (!next(error) || !operand(leaf->right, error)) return nullptr;
        if (++_expressions > kMaxExpressions) {
          error = "too many expressions";
          return nullptr;
        }
        item = leaf;
      }
      group->items.emplace_back(joinAnd, item);
      if (_tok.kind == Token::Kind::And || _tok.kind == Token::Kind::Or) {
        joinAnd = _tok.kind == Token::Kind::And;
        if (!next(error)) return nullptr;
        continue;
      }
      return group;
    }
  }

  std::string_view _s;
  std::size_t _i = 0;
  Token _tok;
  int _expressions = 0;
  bool _usesRequest = false;
  bool _rule = false;
};

// "@collection.name:alias.field" -> ("name:alias", "field"); the alias defaults to the name.
std::optional<std::pair<std::string, std::string>> collectionRef(const std::string& id) {
  static const std::string prefix = "@collection.";
  if (id.rfind(prefix, 0) != 0) return std::nullopt;
  const std::string rest = id.substr(prefix.size());
  const auto dot = rest.find('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string key = rest.substr(0, dot);
  if (key.find(':') == std::string::npos) key += ":" + key;
  return std::make_pair(key, rest.substr(dot + 1));
}

std::string collectionOfKey(const std::string& key) { return key.substr(0, key.find(':')); }

// What an evaluation reads: a plain record, or a rule context with the rows chosen for `@collection` aliases.
struct Env {
  const Json* record = nullptr;
  const RuleContext* context = nullptr;
  std::map<std::string, const Json*> bound;  // alias -> row (none: the collection has no rows)

  Json field(const Operand& o) const {
    if (!context) {
      if (o.text.rfind("@", 0) == 0) return nullptr;
      auto it = record->find(o.text);
      return it == record->end() ? Json(nullptr) : *it;
    }
    if (const auto& ref = o.ref) {
      const auto b = bound.find(ref->first);
      if (b == bound.end() || !b->second) return nullptr;
      const auto it = b->second->find(ref->second);
      return it == b->second->end() ? Json(nullptr) : *it;
    }
    return context->value(o.text);
  }
};

Json valueOf(const Operand& o, const Env& env) {
  switch (o.kind) {
    case Operand::Kind::Field: return env.field(o);
    case Operand::Kind::Text: return o.text;
    case Operand::Kind::Number: return o.number;
    case Operand::Kind::Null: return nullptr;
    case Operand::Kind::True: return 1;
    case Operand::Kind::False: return 0;
  }
  return nullptr;
}

bool compareOne(Op op, const Json& l, const Json& r, const Operand& rightOperand) {
  const Scalar a = scalarOf(l), b = scalarOf(r);
  switch (op) {
    case Op::Eq: return scalarEquals(a, b);
    case Op::Neq: return !scalarEquals(a, b);
    case Op::Lt: return scalarCompare(a, b) < 0;
    case Op::Lte: return scalarCompare(a, b) <= 0;
    case Op::Gt: return scalarCompare(a, b) > 0;
    case Op::Gte: return scalarCompare(a, b) >= 0;
    case Op::Like:
    case Op::NotLike: {
      // A text operand is wrapped in %…%; a field operand is matched as '%' || col || '%' unescaped.
      const std::string pattern =
          rightOperand.kind == Operand::Kind::Text ? likePatternFor(b.text) : "%" + textOf(b) + "%";
      const bool m = likeMatch(textOf(a), pattern);
      return op == Op::Like ? m : !m;
    }
  }
  return false;
}

bool evalLeaf(const Filter::Node& n, const Env& env) {
  const Json l = valueOf(n.left, env);
  const Json r = valueOf(n.right, env);
  if (n.any && (l.is_array() || r.is_array())) {
    const Json ls = l.is_array() ? l : Json::array({l});
    const Json rs = r.is_array() ? r : Json::array({r});
    for (const auto& a : ls)
      for (const auto& b : rs)
        if (compareOne(n.op, a, b, n.right)) return true;
    return false;
  }
  return compareOne(n.op, l, r, n.right);
}

void aliasesIn(const Filter::Node& n, std::set<std::string>& out) {
  if (!n.isGroup) {
    for (const Operand* o : {&n.left, &n.right})
      if (o->kind == Operand::Kind::Field)
        if (o->ref) out.insert(o->ref->first);
    return;
  }
  for (const auto& [joinedByAnd, child] : n.items) aliasesIn(*child, out);
}

bool evalNode(const Filter::Node& n, Env& env);

// Whether all items hold for some choice of a row for each alias, from `i` on.
bool existsRows(const std::vector<const Filter::Node*>& items, const std::vector<std::string>& aliases,
                std::size_t i, Env& env) {
  if (i == aliases.size())
    return std::all_of(items.begin(), items.end(),
                       [&](const Filter::Node* item) { return evalNode(*item, env); });
  const std::string& alias = aliases[i];
  const std::string collection = collectionOfKey(alias);
  const auto& rows = env.context->rows(collection);
  if (rows.empty()) {
    // As a left join: one row of nulls.
    env.bound[alias] = nullptr;
    const bool found = existsRows(items, aliases, i + 1, env);
    env.bound.erase(alias);
    return found;
  }
  // An equality of one of the alias's fields with a value known already picks the rows by index.
  std::optional<std::pair<std::string, std::string>> pick;  // field, text of the value
  for (const auto* item : items) {
    if (item->isGroup || item->op != Op::Eq) continue;
    for (int side = 0; side < 2 && !pick; ++side) {
      const Operand& mine = side == 0 ? item->left : item->right;
      const Operand& other = side == 0 ? item->right : item->left;
      if (mine.kind != Operand::Kind::Field) continue;
      const auto& ref = mine.ref;
      if (!ref || ref->first != alias || ref->second.find_first_of(".:") != std::string::npos) continue;
      if (other.kind == Operand::Kind::Field) {
        const auto& oref = other.ref;
        if (oref && !env.bound.count(oref->first)) continue;
      }
      const Json v = valueOf(other, env);
      if (v.is_array() || v.is_object()) continue;
      pick = std::make_pair(ref->second, textOf(scalarOf(v)));
    }
    if (pick) break;
  }
  auto tryRow = [&](const Json& row) {
    env.bound[alias] = &row;
    const bool found = existsRows(items, aliases, i + 1, env);
    env.bound.erase(alias);
    return found;
  };
  if (pick) {
    const auto range = env.context->index(collection, pick->first).equal_range(pick->second);
    for (auto it = range.first; it != range.second; ++it)
      if (tryRow(rows[it->second])) return true;
    return false;
  }
  for (const auto& row : rows)
    if (tryRow(row)) return true;
  return false;
}

bool evalNode(const Filter::Node& n, Env& env) {
  if (!n.isGroup) return evalLeaf(n, env);
  // OR of AND-chains; a chain that names aliases of this group holds when some rows make it hold.
  std::size_t i = 0;
  while (i < n.items.size()) {
    std::vector<const Filter::Node*> chain{n.items[i].second.get()};
    std::size_t j = i + 1;
    while (j < n.items.size() && n.items[j].first) chain.push_back(n.items[j++].second.get());
    bool holds;
    std::vector<std::string> aliases;
    if (env.context && !n.ownAliases.empty()) {
      std::set<std::string> used;
      for (const auto* item : chain) aliasesIn(*item, used);
      for (const auto& a : n.ownAliases)
        if (used.count(a)) aliases.push_back(a);
    }
    if (aliases.empty())
      holds = std::all_of(chain.begin(), chain.end(),
                          [&](const Filter::Node* item) { return evalNode(*item, env); });
    else holds = existsRows(chain, aliases, 0, env);
    if (holds) return true;
    i = j;
  }
  return false;
}

// Gives each alias to the innermost group that holds all its references.
void scopeAliases(const Filter::Node& root) {
  std::set<std::string> all;
  aliasesIn(root, all);
  for (const auto& alias : all) {
    const Filter::Node* at = &root;
    for (;;) {
      const Filter::Node* only = nullptr;
      int holders = 0;
      for (const auto& [joinedByAnd, child] : at->items) {
        std::set<std::string> in;
        aliasesIn(*child, in);
        if (in.count(alias)) {
          ++holders;
          only = child.get();
        }
      }
      if (holders == 1 && only->isGroup) at = only;
      else break;
    }
    at->ownAliases.push_back(alias);
  }
}

void fieldNamesIn(const Filter::Node& n, std::vector<std::string>& out) {
  if (!n.isGroup) {
    for (const Operand* o : {&n.left, &n.right})
      if (o->kind == Operand::Kind::Field && o->text.rfind("@", 0) != 0) out.push_back(o->text);
    return;
  }
  for (const auto& [joinedByAnd, child] : n.items) fieldNamesIn(*child, out);
}

}  // namespace

const std::unordered_multimap<std::string, std::size_t>& RowIndexes::of(const std::vector<Json>& all,
                                                                        const std::string& collection,
                                                                        const std::string& field) {
  const auto key = std::make_pair(collection, field);
  auto it = _indexes.find(key);
  if (it != _indexes.end()) return it->second;
  auto& idx = _indexes[key];
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto f = all[i].find(field);
    idx.emplace(textOf(scalarOf(f == all[i].end() ? Json(nullptr) : *f)), i);
  }
  return idx;
}

std::optional<Filter> Filter::parse(std::string_view text, std::string* error) {
  return parse(text, Options{}, error);
}

std::optional<Filter> Filter::parse(std::string_view text, Options options, std::string* error) {
  std::string err;
  Filter f;
  if (text.size() > kMaxFilterLength) {
    err = "filter too long";
  } else {
    bool blank = true;
    for (char c : text) blank = blank && (c == ' ' || c == '\t' || c == '\n');
    if (blank) return f;
    Parser p(text, options.rule);
    if (p.run(f._root, f._usesRequest, err)) {
      if (options.rule) scopeAliases(*f._root);
      return f;
    }
  }
  if (error) *error = err;
  return std::nullopt;
}

std::optional<std::string> Filter::equalityOn(std::string_view field) const {
  if (!_root) return std::nullopt;
  const Node& root = *_root;
  for (std::size_t i = 1; i < root.items.size(); ++i)
    if (!root.items[i].first) return std::nullopt;
  for (const auto& [joinedByAnd, node] : root.items) {
    if (node->isGroup || node->any || node->op != Op::Eq) continue;
    const Operand& l = node->left;
    const Operand& r = node->right;
    if (l.kind == Operand::Kind::Field && l.text == field && r.kind == Operand::Kind::Text) return r.text;
    if (r.kind == Operand::Kind::Field && r.text == field && l.kind == Operand::Kind::Text) return l.text;
  }
  return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> Filter::soleEquality() const {
  if (!_root || _root->items.size() != 1) return std::nullopt;
  const Node& n = *_root->items.front().second;
  if (n.isGroup || n.any || n.op != Op::Eq) return std::nullopt;
  if (n.left.kind == Operand::Kind::Field && n.right.kind == Operand::Kind::Text) return std::make_pair(n.left.text, n.right.text);
  if (n.right.kind == Operand::Kind::Field && n.left.kind == Operand::Kind::Text) return std::make_pair(n.right.text, n.left.text);
  return std::nullopt;
}

namespace {
bool nodeReferences(const Filter::Node& n, std::string_view field) {
  if (!n.isGroup)
    return (n.left.kind == Operand::Kind::Field && n.left.text == field) || (n.right.kind == Operand::Kind::Field && n.right.text == field);
  for (const auto& [joinedByAnd, child] : n.items)
    if (nodeReferences(*child, field)) return true;
  return false;
}
}  // namespace

bool Filter::references(std::string_view field) const { return _root && nodeReferences(*_root, field); }

bool Filter::matches(const Json& record) const {
  Env env;
  env.record = &record;
  return !_root || evalNode(*_root, env);
}

bool Filter::matches(const RuleContext& context) const {
  Env env;
  env.context = &context;
  return !_root || evalNode(*_root, env);
}

std::vector<std::string> Filter::fieldNames() const {
  std::vector<std::string> out;
  if (_root) fieldNamesIn(*_root, out);
  return out;
}

namespace {

bool plainName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

using SqlFieldOf = std::function<std::optional<Filter::SqlField>(const std::string&)>;

bool leafToSql(const Filter::Node& n, const SqlFieldOf& fieldOf, Filter::Sql& out) {
  if (n.left.kind != Operand::Kind::Field) return false;
  const auto field = fieldOf(n.left.text);
  if (!field || !plainName(field->name)) return false;
  using Kind = Filter::SqlField::Kind;
  const std::string value = "json_extract(data, '$." + field->name + "')";
  Json literal;
  switch (n.right.kind) {
    case Operand::Kind::Text:
      if (field->kind != Kind::Text) return false;
      literal = n.right.text;
      break;
    case Operand::Kind::Number:
      if (field->kind != Kind::Number) return false;
      literal = n.right.number;
      break;
    case Operand::Kind::True:
    case Operand::Kind::False:
      if (field->kind != Kind::Bool) return false;
      literal = n.right.kind == Operand::Kind::True ? 1 : 0;
      break;
    default: return false;
  }
  // As matches() compares: a missing text is "", equal to an empty one; a missing number or bool equals no
  // literal and orders as zero.
  const std::string zero = field->kind == Kind::Text ? "''" : "0";
  const std::string equalAs = field->kind == Kind::Text ? "coalesce(" + value + ", '')" : value;
  const std::string orderedAs = "coalesce(" + value + ", " + zero + ")";
  switch (n.op) {
    case Op::Eq: out.text += "(" + equalAs + " IS ?)"; break;
    case Op::Neq: out.text += "(" + equalAs + " IS NOT ?)"; break;
    case Op::Lt: out.text += "(" + orderedAs + " < ?)"; break;
    case Op::Lte: out.text += "(" + orderedAs + " <= ?)"; break;
    case Op::Gt: out.text += "(" + orderedAs + " > ?)"; break;
    case Op::Gte: out.text += "(" + orderedAs + " >= ?)"; break;
    default: return false;
  }
  out.params.push_back(std::move(literal));
  return true;
}

bool nodeToSql(const Filter::Node& n, const SqlFieldOf& fieldOf, Filter::Sql& out) {
  if (!n.isGroup) return leafToSql(n, fieldOf, out);
  // SQL binds AND tighter than OR, as the filter does.
  out.text += "(";
  for (std::size_t i = 0; i < n.items.size(); ++i) {
    if (i > 0) out.text += n.items[i].first ? " AND " : " OR ";
    if (!nodeToSql(*n.items[i].second, fieldOf, out)) return false;
  }
  out.text += ")";
  return true;
}

}  // namespace

std::optional<Filter::Sql> Filter::toSql(const SqlFieldOf& field) const {
  if (!_root || _usesRequest) return std::nullopt;
  Sql out;
  if (!nodeToSql(*_root, field, out)) return std::nullopt;
  return out;
}

std::optional<std::vector<SortField>> parseSort(std::string_view text, std::string* error) {
  std::vector<SortField> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view item = text.substr(start, end - start);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t' || item.front() == '\n')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t' || item.back() == '\n')) item.remove_suffix(1);
    if (!item.empty()) {
      SortField f;
      if (item.front() == '-' || item.front() == '+') {
        f.descending = item.front() == '-';
        item.remove_prefix(1);
      }
      bool ok = !item.empty() && item.size() <= 255;
      if (item == "@random" || item == "@rowid") {
        ok = true;
      } else {
        for (char c : item) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
      }
      if (!ok) {
        if (error) *error = "invalid sort field";
        return std::nullopt;
      }
      f.field = std::string(item);
      out.push_back(f);
    }
    start = end + 1;
  }
  if (out.size() > 8) {
    if (error) *error = "too many sort fields";
    return std::nullopt;
  }
  return out;
}

}  // namespace pm::devserver
