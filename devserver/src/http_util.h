#pragma once
// HTTP and JSON helpers shared by the routes: error answers, request bodies, query parameters.
#include "dev_server.h"

#include <httplib.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pm::devserver {

// One line on stderr with the bracketed tag first.
void logLine(const std::string& tag, const std::string& text);

// What a write answers when its commit fails: nothing was changed.
void sendStoreError(httplib::Response& res);

// Nesting deeper than this is refused before parsing: the parser and every walk over a value recurse.
inline constexpr int kMaxJsonDepth = 64;
bool jsonDepthWithin(std::string_view text, int maxDepth = kMaxJsonDepth);
// Parses outside JSON; text that is not JSON or nests too deep gives a discarded value.
Json parseJsonCapped(std::string_view text);

// Lenient reads of outside JSON: a wrong type reads as empty instead of throwing.
std::string textAt(const Json& j, const char* key);
bool trueAt(const Json& j, const char* key);

std::string dumpJson(const Json& j);
Json errorBody(int status, const std::string& message = {}, Json data = Json::object());
void sendJson(httplib::Response& res, int status, const Json& body);
// Sends JSON text made elsewhere (a record as stored).
void sendJsonText(httplib::Response& res, int status, std::string text);
void sendError(httplib::Response& res, int status, const std::string& message = {}, Json data = Json::object());
Json fieldError(const std::string& code, const std::string& message);

// Globs on paths: "*" within one segment, "**" across segments.
bool globMatch(std::string_view p, std::string_view s);
bool methodMatch(const std::string& pattern, const std::string& method);
std::vector<std::string> splitPath(const std::string& path);
std::string htmlEscape(std::string_view s);

bool parseIntStrict(const std::string& s, long long& out);
std::optional<bool> parseGoBool(const std::string& s);
bool validFieldName(std::string_view name);

// Expansion tree: "a,b.c" -> {a:{}, b:{c:{}}}
struct ExpandTree {
  std::map<std::string, ExpandTree> children;
};
ExpandTree parseExpand(const std::string& text);
Json applyFieldsParam(const Json& record, const std::string& fields);

// Request bodies are read by the server itself, so that no body, chunked or not, is kept past its cap.
inline constexpr std::size_t kMaxJsonBody = 16 * 1024 * 1024;
// Returns 0 when read whole into `out` (body, parts of a multipart form, parameters of a form), else the status
// to answer: 413 past the cap, 400 for a body that cannot be read. A request with neither Content-Length nor
// Transfer-Encoding has an empty body.
int readCappedBody(const httplib::Request& req, const httplib::ContentReader& reader, std::size_t multipartCap,
                   httplib::Request& out);

// The socket of this request, found by its addresses (the HTTP library does not hand it to handlers). Descriptors
// marked in `skip` are known to be others' and not looked at. -1 when not found.
int findRequestSocket(const httplib::Request& req, const std::vector<bool>& skip);
// The same, keeping in `peerPorts` (by descriptor) the peer port of each socket it looks at. With `trusted`, a
// descriptor already known to have another peer port is passed over without a system call: connections opened
// in a burst are then each looked at about once instead of by every search after them. A known port goes stale
// when its descriptor is reused, so a search that finds nothing that way is run again without trusting them.
int findRequestSocket(const httplib::Request& req, const std::vector<bool>& skip, std::vector<int>& peerPorts,
                      bool trusted);
// Closes the request's connection once its answer is written, so that the rest of a refused body is not taken
// for more requests. Only on the request's own worker, after the answer.
void stopReading(const httplib::Request& req);

struct Upload {
  std::string field, originalName, content;
};

// Reads a JSON or multipart body; false answers 400.
bool readBody(const httplib::Request& req, Json& fields, std::vector<Upload>& uploads, bool& multipart);

}  // namespace pm::devserver
