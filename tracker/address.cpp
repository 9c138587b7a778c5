#include "tracker/address.h"

namespace pm::tracker {

namespace {
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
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

}  // namespace pm::tracker
