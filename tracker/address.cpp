#include "tracker/address.h"

namespace pm::tracker {

namespace {
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool validUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t extra = 0;
    if (c < 0x80) extra = 0;
    else if (c >= 0xC2 && c <= 0xDF) extra = 1;
    else if (c >= 0xE0 && c <= 0xEF) extra = 2;
    else if (c >= 0xF0 && c <= 0xF4) extra = 3;
    else return false;
    if (i + extra >= s.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    if (extra == 2) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F)) return false;
    } else if (extra == 3) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::optional<std::string> hostOfAddress(const std::string& address) {
  if (address.empty()) return std::nullopt;
  for (unsigned char c : address) {
    if (c <= 0x20 || c == 0x7F) return std::nullopt;  // spaces and controls are not allowed in an address
  }
  std::string::size_type pos = 0;
  // Optional scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  if (isAlpha(address[0])) {
    std::string::size_type i = 1;
    while (i < address.size() &&
           (isAlpha(address[i]) || isDigit(address[i]) || address[i] == '+' || address[i] == '-' || address[i] == '.')) {
      ++i;
    }
    if (i < address.size() && address[i] == ':') pos = i + 1;
  }
  if (address.compare(pos, 2, "//") != 0) return std::nullopt;  // no authority, so no host
  pos += 2;
  const auto authorityEnd = address.find_first_of("/?#", pos);
  std::string authority = address.substr(pos, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - pos);
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority[0] == '[') {
    const auto close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    return authority.substr(1, close - 1);
  }
  if (const auto colon = authority.find(':'); colon != std::string::npos) authority.erase(colon);
  return authority;
}

std::string toUtf8(const std::string& raw) {
  if (validUtf8(raw)) return raw;
  std::string out;
  out.reserve(raw.size() * 2);
  for (unsigned char c : raw) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace pm::tracker
