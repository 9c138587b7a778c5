#pragma once
// Uploaded files: their stored names and types, and whole-file writes.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pm::devserver {

inline constexpr std::size_t kMaxFileSize = 5 * 1024 * 1024;
// A multipart body carries one file at the limit and the form's other fields.
inline constexpr std::size_t kMaxMultipartBody = kMaxFileSize + 1024 * 1024;

// PocketBase-like stored file name: sanitized base, random suffix, lower-case extension.
std::string storedFileName(const std::string& original);
bool safeFileName(std::string_view name);
std::string contentTypeFor(const std::string& name);

// Whole-file write through a temporary file and a rename, so a crash never leaves half a file.
bool writeFileAtomic(const std::filesystem::path& path, std::string_view content);
std::optional<std::string> readFile(const std::filesystem::path& path);

}  // namespace pm::devserver
