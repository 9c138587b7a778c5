#pragma once

#include <optional>
#include <string>

namespace pm::tracker {

// The host part of an address ("https://user@host:8080/path" gives "host"), as written (case kept).
// None when the text is not an address or has no host; an empty host comes back as "".
std::optional<std::string> hostOfAddress(const std::string& address);

}  // namespace pm::tracker
