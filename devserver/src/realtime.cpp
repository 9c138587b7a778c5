#include "server_impl.h"

#include "collections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pm::devserver {

namespace {

constexpr auto kRealtimeMaxLifetime = std::chrono::minutes(30);
// How often an idle stream looks whether its peer has left.
constexpr auto kPeerCheckInterval = std::chrono::milliseconds(500);

bool peerClosed(int fd) {
  if (fd < 0) return false;
  char c;
  const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

std::string sseFrame(const std::string& clientId, const std::string& event, const std::string& dataText) {
  return "id:" + clientId + "\nevent:" + event + "\ndata:" + dataText + "\n\n";
}

std::string sseFrame(const std::string& clientId, const std::string& event, const Json& data) {
  return sseFrame(clientId, event, dumpJson(data));
}

}  // namespace

DevServer::Impl::Subscription DevServer::Impl::parseSubscription(const std::string& raw) {
  Subscription s;
  s.raw = raw;
  const auto q = raw.find('?');
  const std::string topic = raw.substr(0, q);
  if (topic == "@oauth2") {
    s.oauth2 = true;
    return s;
  }
  const auto slash = topic.find('/');
  s.collection = topic.substr(0, slash);
  if (slash != std::string::npos) {
    const std::string rest = topic.substr(slash + 1);
    if (rest != "*") {
      s.recordTopic = true;
      s.recordId = rest;
    }
  }
  if (q != std::string::npos) {
    httplib::Params params;
    httplib::detail::parse_query_text(raw.substr(q + 1), params);
    auto it = params.find("options");
    if (it != params.end()) {
      const Json opts = parseJsonCapped(it->second);
      if (!opts.is_object()) {
        s.usable = false;
        return s;
      }
      const Json query = opts.value("query", Json::object());
      auto text = [&](const char* key) -> std::string {
        if (!query.is_object() || !query.contains(key)) return {};
        const Json& v = query[key];
        return v.is_string() ? v.get<std::string>() : dumpJson(v);
      };
      const std::string filterText = text("filter");
      if (!filterText.empty()) {
        s.filter = Filter::parse(filterText);
        if (!s.filter || s.filter->usesRequestOrCollection()) s.usable = false;
      }
      s.expand = text("expand");
      s.fields = text("fields");
    }
  }
  return s;
}

Viewer& DevServer::Impl::rtViewer(const std::optional<std::string>& uid) {
  // Past this many callers the cache starts over, so that it cannot grow without end.
  constexpr std::size_t kMaxCachedViewers = 10000;
  const std::string key = uid.value_or(std::string());
  auto it = rtViewers.find(key);
  if (it != rtViewers.end()) return *it->second;
  if (rtViewers.size() >= kMaxCachedViewers) rtViewers.clear();
  auto& viewer = *rtViewers.emplace(key, std::make_unique<Viewer>(store, *schema, uid)).first->second;
  viewer.context = "realtime";
  viewer.memoize = true;
  return viewer;
}

std::vector<DevServer::Impl::Outgoing> DevServer::Impl::eventsFor(Collection& c, const std::string& action,
                                                                  const Json& rec,
                                                                  const std::string* stored) {
  std::vector<Outgoing> out;
  const std::string rid = textAt(rec, "id");
  // The event of a client that sees the record whole is the same text for all of them: made once.
  std::string whole;
  auto wholeEvent = [&]() -> const std::string& {
    if (whole.empty())
      whole = "{\"action\":" + dumpJson(action) + ",\"record\":" + (stored ? *stored : dumpJson(rec)) + "}";
    return whole;
  };
  std::lock_guard rt(rtMu);
  for (auto& [cid, client] : clients) {
    if (client->closing) continue;
    for (const auto& sub : client->subs) {
      if (sub.oauth2 || !sub.usable) continue;
      if (sub.collection != c.name && sub.collection != c.id) continue;
      if (sub.recordTopic && sub.recordId != rid) continue;
      Viewer& viewer = rtViewer(client->uid);
      if (!canRead(*c.def, rec, viewer)) continue;
      if (sub.filter) {
        // fields hidden from this client read as absent to its filter
        const auto& hidden = hiddenFields(c.name, rec, viewer);
        if (hidden.empty() ? !sub.filter->matches(rec) : !sub.filter->matches([&] {
              Json masked = rec;
              for (const auto& f : hidden) masked.erase(f);
              return masked;
            }()))
          continue;
      }
      if (sub.expand.empty() && sub.fields.empty() && hiddenFields(c.name, rec, viewer).empty()) {
        out.push_back(Outgoing{client, sseFrame(cid, sub.raw, wholeEvent())});
        continue;
      }
      const Json shown = applyFieldsParam(presentFrom(store, c, rec, viewer, parseExpand(sub.expand), 0), sub.fields);
      out.push_back(Outgoing{client, sseFrame(cid, sub.raw, Json{{"action", action}, {"record", shown}})});
    }
  }
  return out;
}

void DevServer::Impl::deliver(std::vector<Outgoing> events) {
  if (Batch* b = pending()) {
    // a batch's events wait for its commit (std::function needs a copyable capture)
    b->afterCommit.push_back([this, held = std::make_shared<std::vector<Outgoing>>(std::move(events))] {
      deliver(std::move(*held));
    });
    return;
  }
  for (auto& e : events) {
    std::lock_guard lk(e.client->m);
    if (e.client->closing) continue;
    e.client->queue.push_back(std::move(e.frame));
    e.client->cv.notify_one();
  }
}

void DevServer::Impl::broadcast(Collection& c, const std::string& action, const Json& rec,
                                const std::string* stored) {
  if (c.name == "group_members") rtViewers.clear();  // who shares a group with whom may have changed
  deliver(eventsFor(c, action, rec, stored));
}

void DevServer::Impl::handleRealtimeConnect(const Request& req, Response& res) {
  auto client = std::make_shared<RtClient>();
  {
    std::lock_guard lk(rtMu);
    // Each open stream holds a worker; past the cap new streams are refused so requests keep theirs.
    if (clients.size() >= options.maxRealtimeStreams) return sendError(res, 503, "Too many realtime connections.");
  }
  // The search for the socket makes system calls: it runs under a lock of its own, which no write needs.
  {
    std::lock_guard lk(socketsMu);
    client->socket = findRequestSocket(req, streamSockets, peerPorts, true);
    if (client->socket < 0) client->socket = findRequestSocket(req, streamSockets, peerPorts, false);
    if (client->socket >= 0) {
      if (streamSockets.size() <= static_cast<std::size_t>(client->socket)) streamSockets.resize(static_cast<std::size_t>(client->socket) + 1024);
      streamSockets[static_cast<std::size_t>(client->socket)] = true;
    }
  }
  client->ip = req.remote_addr;
  client->connected = client->lastDelivery = Clock::now();
  {
    std::lock_guard lk(rtMu);
    if (clients.size() >= options.maxRealtimeStreams) {
      if (client->socket >= 0) {
        std::lock_guard sk(socketsMu);
        streamSockets[static_cast<std::size_t>(client->socket)] = false;
      }
      return sendError(res, 503, "Too many realtime connections.");
    }
    do client->id = randomString(40, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    while (clients.count(client->id));
    client->queue.push_back(sseFrame(client->id, "PB_CONNECT", Json{{"clientId", client->id}}));
    clients[client->id] = client;
  }
  res.status = 200;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Accel-Buffering", "no");
  res.set_chunked_content_provider(
      "text/event-stream",
      [this, client](std::size_t, httplib::DataSink& sink) { return pump(client, sink); },
      [this, client](bool) {
        {
          std::lock_guard lk(rtMu);
          auto it = clients.find(client->id);
          if (it != clients.end() && it->second == client) clients.erase(it);
        }
        if (client->socket >= 0) {
          std::lock_guard lk(socketsMu);
          streamSockets[static_cast<std::size_t>(client->socket)] = false;
          peerPorts[static_cast<std::size_t>(client->socket)] = 0;  // closed: its descriptor is free again
        }
      });
}

// Streams the client's queue; returns when the stream ends.
bool DevServer::Impl::pump(const std::shared_ptr<RtClient>& client, httplib::DataSink& sink) {
  std::unique_lock lk(client->m);
  for (;;) {
    if (client->closing || stopping) {
      client->closing = true;
      return false;  // abrupt end: no final chunk
    }
    if (!client->queue.empty()) {
      const std::string frame = std::move(client->queue.front());
      client->queue.pop_front();
      lk.unlock();
      const bool ok = sink.write(frame.data(), frame.size());
      lk.lock();
      if (!ok) {
        client->closing = true;
        return false;
      }
      client->lastDelivery = Clock::now();
      continue;
    }
    const auto deadline =
        std::min(client->lastDelivery + idleTimeout.load(), client->connected + kRealtimeMaxLifetime);
    const auto t = Clock::now();
    if (t >= deadline) {
      client->closing = true;
      lk.unlock();
      sink.done();  // the server ends an idle stream cleanly
      return true;
    }
    client->cv.wait_until(lk, std::min(deadline, t + kPeerCheckInterval));
    if (client->queue.empty() && !client->closing && !stopping) {
      lk.unlock();
      const bool gone = peerClosed(client->socket) || !sink.is_writable();
      lk.lock();
      if (gone) {
        client->closing = true;
        return false;
      }
    }
  }
}

void DevServer::Impl::handleRealtimeSubscribe(const Request& req, Response& res, const Json& body) {
  Json errors = Json::object();
  std::string cid;
  if (body.contains("clientId") && body["clientId"].is_string()) cid = body["clientId"].get<std::string>();
  if (cid.empty()) errors["clientId"] = fieldError("validation_required", "Cannot be blank.");
  else if (cid.size() > 255) errors["clientId"] = fieldError("validation_length_too_long", "The length must be no more than 255.");
  std::vector<std::string> subs;
  if (body.contains("subscriptions") && !body["subscriptions"].is_null()) {
    const Json& s = body["subscriptions"];
    const Json arr = s.is_array() ? s : Json::array({s});
    if (arr.size() > 1000) errors["subscriptions"] = fieldError("validation_length_too_long", "The length must be no more than 1000.");
    for (std::size_t i = 0; i < arr.size(); ++i) {
      const bool ok = arr[i].is_string() && arr[i].get<std::string>().size() <= 2500 &&
                      arr[i].get<std::string>().find_first_of("\r\n") == std::string::npos;
      if (!ok) {
        errors["subscriptions"][std::to_string(i)] = fieldError("validation_invalid_value", "Invalid subscription.");
        continue;
      }
      subs.push_back(arr[i].get<std::string>());
    }
  }
  if (!errors.empty()) return sendError(res, 400, {}, errors);
  std::lock_guard lk(mu);
  std::lock_guard rt(rtMu);
  auto it = clients.find(cid);
  if (it == clients.end() || it->second->closing) return sendError(res, 404, "Missing or invalid client id.");
  auto& client = *it->second;
  if (client.ip != req.remote_addr) return sendError(res, 400, "Invalid realtime client.");
  const auto uid = authOf(req);
  if (client.uid && client.uid != uid)
    return sendError(res, 403, "The current and the previous request authorization don't match.");
  client.uid = uid;
  client.subs.clear();
  for (const auto& s : subs) client.subs.push_back(parseSubscription(s));
  res.status = 204;
}

void DevServer::Impl::endStreams() {
  std::lock_guard lk(rtMu);
  for (auto& [id, c] : clients) c->close();
}

void DevServer::Impl::handleOAuthRedirect(const Request& req, Response& res) {
  const std::string state = req.get_param_value("state");
  const std::string code = req.get_param_value("code");
  const std::string error = req.get_param_value("error");
  std::lock_guard lk(rtMu);
  auto it = state.empty() ? clients.end() : clients.find(state);
  const bool subscribed = it != clients.end() && !it->second->closing &&
                          std::any_of(it->second->subs.begin(), it->second->subs.end(), [](const Subscription& s) { return s.oauth2; });
  if (!subscribed || it->second->ip != req.remote_addr) {
    res.status = 400;
    res.set_content("Missing or invalid OAuth2 subscription client.", "text/plain; charset=utf-8");
    return;
  }
  auto& client = *it->second;
  Json data{{"state", state}, {"code", code}};
  if (!error.empty()) data["error"] = error;
  {
    std::lock_guard queued(client.m);
    client.queue.push_back(sseFrame(client.id, "@oauth2", data));
    client.cv.notify_one();
  }
  client.subs.erase(
      std::remove_if(client.subs.begin(), client.subs.end(), [](const Subscription& s) { return s.oauth2; }),
      client.subs.end());
  res.status = 200;
  res.set_content("Auth completed. You can close this window and go back to the app.", "text/plain; charset=utf-8");
}

}  // namespace pm::devserver
