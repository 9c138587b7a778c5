#pragma once

#include <optional>
#include <string>

namespace pm::tracker {

// The host part of an address ("https://user@host:8080/path" gives "host"), as written (case kept).
// None when the text is not an address or has no host; an empty host comes back as "".
std::optional<std::string> hostOfAddress(const std::string& address);

// Keys go into JSON files, which must be UTF-8: valid UTF-8 is kept, anything else is read as Latin-1
// (the encoding X11 uses for WM_CLASS).
std::string toUtf8(const std::string& raw);

}  // namespace pm::tracker
