#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace pm::devserver {

inline constexpr std::string_view kIdAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

// Uniformly random text over the alphabet, from the OS's secure source.
std::string randomString(std::size_t length, std::string_view alphabet);
std::string randomBytes(std::size_t length);

std::string sha256(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);
std::string base64UrlEncode(std::string_view data);  // without padding
std::optional<std::string> base64UrlDecode(std::string_view text);
std::string toHex(std::string_view data);
bool constantTimeEquals(std::string_view a, std::string_view b);
// Percent-encoding of everything but the unreserved characters.
std::string urlEncode(std::string_view text);

// Salted PBKDF2-SHA256; the stored form carries its own salt and rounds.
std::string hashPassword(std::string_view password);
bool verifyPassword(std::string_view password, std::string_view stored);

// "2006-01-02 15:04:05.000Z", always UTC.
std::string formatPbDate(std::chrono::system_clock::time_point t);

bool isRecordId(std::string_view id);

}  // namespace pm::devserver
