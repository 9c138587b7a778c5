// The development server under load, in one run on loopback: 50 clients send 20,000 mixed requests (creates,
// updates, views, lists filtered by owner, deletes) to a collection that grows past 20,000 records while 40
// realtime streams are subscribed. Prints requests/s, p50/p99, the server's peak memory beside its data size,
// and the cost of a single write at 100 and at 20,000 records. Then, on the same data: 8 users holding 2,000
// sessions each list them with a filter and a sort while 42 others write, view and check the server's health,
// against the same writes with nobody listing (six rounds of each, in turn); lists of a user one of whose
// sessions holds 10 MB of text; and single writes while 5,000 realtime streams are being opened.
// Beside its figures it prints the time of the fixed reference workload, measured in the same run.
#include "../support/reference_workload.h"
#include "dev_server.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using pm::devserver::DevServer;
using Json = pm::devserver::Json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kClients = 50;
constexpr int kRequests = 20000;
constexpr int kStreams = 40;
constexpr int kPreloaded = 14000;  // the run's creates take the collection past 20,000
constexpr int kSingleWrites = 300;
constexpr int kListers = 8;
constexpr int kListerSessions = 2000;
constexpr int kWriters = 42;
constexpr int kWriterRounds = 120;  // per writer: three writes to one view
// With and without listing, in turn. A round lasts about a second and its p99 is its 38th slowest write, so
// one stall of a busy machine moves a round's figure several-fold: the median of the pairs' ratios is printed
// beside the ratio over all rounds.
constexpr int kListingRounds = 6;
constexpr int kOpeningStreams = 5000;
constexpr std::size_t kBigText = 10u * 1024 * 1024;
constexpr int kBigLists = 20;

// The kinds of request of the mixed run, in the order they are printed.
enum Kind { kCreate, kUpdate, kView, kList, kDelete, kKinds };
const char* const kKindNames[kKinds] = {"creates", "updates", "views", "lists", "deletes"};

struct Account {
  std::string id, token;
};

// The server binary on the data folder, as a user runs it.
class ServerProcess {
 public:
  explicit ServerProcess(const std::filesystem::path& dir) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    _pid = ::fork();
    if (_pid == 0) {
      ::dup2(fds[1], 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);  // one line per request
      ::close(fds[0]);
      ::close(fds[1]);
      // PM_DEVSERVER_BINARY runs another build of the server under the same load, to compare the two
      const char* binary = std::getenv("PM_DEVSERVER_BINARY");
      if (!binary || !*binary) binary = DEVSERVER_BINARY;
      ::execl(binary, binary, "--port", "0", "--data", dir.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    FILE* out = ::fdopen(fds[0], "r");
    char line[256] = {};
    if (out && std::fgets(line, sizeof line, out)) {
      const std::string text(line);
      const auto at = text.find("http://");
      if (at != std::string::npos) url = text.substr(at, text.find_first_of("\r\n", at) - at);
    }
    _out = out;
  }
  ~ServerProcess() { stop(); }
  void stop() {
    if (_pid > 0) {
      ::kill(_pid, SIGTERM);
      ::waitpid(_pid, nullptr, 0);
      _pid = -1;
    }
    if (_out) std::fclose(_out);
    _out = nullptr;
  }
  // Peak resident memory (VmHWM) in kB.
  long peakKb() const {
    std::ifstream in("/proc/" + std::to_string(_pid) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
  }
  std::string url;

 private:
  pid_t _pid = -1;
  FILE* _out = nullptr;
};

std::uintmax_t dataBytes(const std::filesystem::path& dir) {
  std::uintmax_t n = 0;
  for (const char* name : {"data.db", "data.db-wal"}) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(dir / name, ec);
    if (!ec) n += size;
  }
  return n;
}

Json session(const std::string& user, int i) {
  return Json{{"user", user},          {"category", "study"},       {"topic_id", "topic0000000001"},
              {"duration_seconds", 1500 + i % 600}, {"started_at", "2026-01-01 08:00:00.000Z"},
              {"mood", "focused"},     {"dedup_key", "run-" + std::to_string(i)}};
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Median milliseconds of single creates, one after the other.
double singleWriteMs(const std::string& url, const Account& a) {
  httplib::Client client(url);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);  // as the app's HTTP client does
  const httplib::Headers h{{"Authorization", a.token}};
  std::vector<double> ms;
  for (int i = 0; i < kSingleWrites; ++i) {
    const auto t0 = Clock::now();
    auto r = client.Post("/api/collections/sessions/records", h, session(a.id, i).dump(), "application/json");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (!r || r->status != 200) std::fprintf(stderr, "single write failed\n");
  }
  return percentile(ms, 0.5);
}

// A session as the app writes it, spread over a year.
Json listedSession(const std::string& user, int i) {
  char started[32];
  std::snprintf(started, sizeof started, "2025-%02d-%02d %02d:00:00.000Z", 1 + i % 12, 1 + i % 28, i % 24);
  return Json{
      {"user", user},     {"started_at", started}, {"duration", 300 + i % 5400},    {"completed", i % 7 != 0},
      {"mode", "chrono"}, {"category", "study"},   {"topic_id", "topic0000000001"}, {"source", "hard"}};
}

std::string listQuery(const std::string& user) {
  return "/api/collections/sessions/records?perPage=100&sort=-started_at&filter=" +
         httplib::detail::encode_query_param("user = \"" + user +
                                             "\" && completed = true && duration >= 600");
}

struct Figures {
  std::vector<double> writes, views, lists, health;
  int failures = 0;
};

// 42 users write (creates and updates) and view their sessions, one probe checks the server's health, and, when
// `listing`, 8 others list theirs until the writers are done.
Figures mixedWithLists(const std::string& url, const std::vector<Account>& writers,
                       const std::vector<Account>& listers, bool listing) {
  Figures out;
  std::mutex mu;
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  auto client = [&] {
    auto c = std::make_unique<httplib::Client>(url);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    return c;
  };
  auto ms = [](Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  for (std::size_t k = 0; k < writers.size(); ++k) {
    threads.emplace_back([&, k] {
      // named, so that a profile of the run tells the clients from the server
      pthread_setname_np(pthread_self(), "bench-writer");
      const Account& a = writers[k];
      auto c = client();
      const httplib::Headers h{{"Authorization", a.token}};
      const std::string base = "/api/collections/sessions/records";
      std::vector<double> w, v;
      std::string last;
      for (int i = 0; i < kWriterRounds; ++i) {
        const bool view = i % 4 == 3 && !last.empty(), update = i % 4 == 2 && !last.empty();
        const auto t0 = Clock::now();
        const httplib::Result r =
            view     ? c->Get(base + "/" + last, h)
            : update ? c->Patch(base + "/" + last, h, Json{{"duration", 60 + i}}.dump(), "application/json")
                     : c->Post(base, h, listedSession(a.id, i).dump(), "application/json");
        (view ? v : w).push_back(ms(t0));
        if (!view && !update && r && r->status == 200) last = Json::parse(r->body)["id"].get<std::string>();
        if (!r || r->status != 200) ++failures;
      }
      std::lock_guard lk(mu);
      out.writes.insert(out.writes.end(), w.begin(), w.end());
      out.views.insert(out.views.end(), v.begin(), v.end());
    });
  }
  std::vector<std::thread> background;
  background.emplace_back([&] {
    auto c = client();
    std::vector<double> hv;
    while (!done) {
      const auto t0 = Clock::now();
      auto r = c->Get("/api/health");
      hv.push_back(ms(t0));
      if (!r || r->status != 200) ++failures;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::lock_guard lk(mu);
    out.health = std::move(hv);
  });
  if (listing) {
    for (const Account& a : listers) {
      background.emplace_back([&, a] {
        pthread_setname_np(pthread_self(), "bench-lister");
        auto c = client();
        const httplib::Headers h{{"Authorization", a.token}};
        std::vector<double> lv;
        const std::string query = listQuery(a.id);
        while (!done) {
          const auto t0 = Clock::now();
          // The answer is read to its end, as a client must, but not kept: the clients share the cores with
          // the server they measure.
          auto r = c->Get(query, h, [](const char*, std::size_t) { return true; });
          lv.push_back(ms(t0));
          if (!r || r->status != 200) ++failures;
        }
        std::lock_guard lk(mu);
        out.lists.insert(out.lists.end(), lv.begin(), lv.end());
      });
    }
  }
  for (auto& t : threads) t.join();
  done = true;
  for (auto& t : background) t.join();
  out.failures = failures.load();
  return out;
}

// Single writes, one after the other, while another thread opens realtime streams as fast as it can (raw
// sockets that send the request and never read). Returns the writes' latencies and how many streams were open.
std::vector<double> writesWhileStreamsOpen(const std::string& url, const Account& a, int& opened) {
  const auto colon = url.rfind(':');
  const int port = std::atoi(url.c_str() + colon + 1);
  std::vector<int> sockets;
  std::atomic<bool> opening{true};
  std::thread opener([&] {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request =
        "GET /api/realtime HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n";
    for (int i = 0; i < kOpeningStreams; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      if (fd < 0) break;
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
          ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
        ::close(fd);
        break;
      }
      sockets.push_back(fd);
    }
    opening = false;
  });
  httplib::Client c(url);
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  const httplib::Headers h{{"Authorization", a.token}};
  std::vector<double> ms;
  for (int i = 0; opening || i < 20; ++i) {
    const auto t0 = Clock::now();
    auto r =
        c.Post("/api/collections/sessions/records", h, listedSession(a.id, i).dump(), "application/json");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (!r || r->status != 200) std::fprintf(stderr, "write while streams open failed\n");
  }
  opener.join();
  opened = static_cast<int>(sockets.size());
  for (int fd : sockets) ::close(fd);
  return ms;
}

struct BigRecordFigures {
  double writeMs = 0;
  std::vector<double> lists;
  bool listed = false;  // the record was on the lists' page
  int failures = 0;
};

// One session of the user holding 10 MB of text, first in the order of the user's list; then the user lists
// their sessions as in the listing run, one list after the other, and the record is deleted again.
BigRecordFigures listsBesideBigRecord(const std::string& url, const Account& a) {
  BigRecordFigures out;
  httplib::Client c(url);
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  c.set_read_timeout(60, 0);
  c.set_write_timeout(60, 0);
  const httplib::Headers h{{"Authorization", a.token}};
  Json big = listedSession(a.id, 0);
  big["started_at"] = "2026-01-01 00:00:00.000Z";
  big["duration"] = 3600;
  big["completed"] = true;
  big["source"] = std::string(kBigText, 'x');
  const std::string body = big.dump();
  big = nullptr;
  auto t0 = Clock::now();
  auto r = c.Post("/api/collections/sessions/records", h, body, "application/json");
  out.writeMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (!r || r->status != 200) {
    ++out.failures;
    return out;
  }
  const std::string id = Json::parse(r->body)["id"].get<std::string>();
  for (int i = 0; i < kBigLists; ++i) {
    t0 = Clock::now();
    auto l = c.Get(listQuery(a.id), h);
    out.lists.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (!l || l->status != 200) ++out.failures;
    else out.listed = l->body.find(id) != std::string::npos;
  }
  auto d = c.Delete("/api/collections/sessions/records/" + id, h);
  if (!d || d->status != 204) ++out.failures;
  return out;
}
}  // namespace

int main() {
  const double reference = pm::bench::referenceWorkloadMs();
  const auto dir = std::filesystem::temp_directory_path() / ("pellmoor-devserver-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::vector<Account> accounts;
  {
    DevServer prep(DevServer::Options{"127.0.0.1", 0, dir, false});
    if (!prep.start()) return 1;
    for (int i = 0; i < kClients; ++i) {
      const std::string id = prep.createUser("user" + std::to_string(i) + "@example.com", "secret-pass-1", "U")["id"];
      accounts.push_back(Account{id, prep.issueToken(id)});
    }
    for (int i = 0; i < 100; ++i) prep.putRecord("sessions", session(accounts[static_cast<std::size_t>(i % kClients)].id, i));
  }
  std::vector<Account> listers;

  double smallWrite = 0;
  {
    ServerProcess server(dir);
    if (server.url.empty()) return 1;
    smallWrite = singleWriteMs(server.url, accounts[0]);
  }
  {
    DevServer prep(DevServer::Options{"127.0.0.1", 0, dir, false});
    if (!prep.start()) return 1;
    for (int i = static_cast<int>(prep.records("sessions").size()); i < kPreloaded; ++i)
      prep.putRecord("sessions", session(accounts[static_cast<std::size_t>(i % kClients)].id, i));
    for (int k = 0; k < kListers; ++k) {
      const std::string id =
          prep.createUser("lister" + std::to_string(k) + "@example.com", "secret-pass-1", "L")["id"];
      listers.push_back(Account{id, prep.issueToken(id)});
      for (int i = 0; i < kListerSessions; ++i) prep.putRecord("sessions", listedSession(id, i));
    }
  }

  ServerProcess server(dir);
  if (server.url.empty()) return 1;

  // 40 subscribed streams, each as one of the users
  std::atomic<long> events{0};
  std::atomic<bool> stop{false};
  std::vector<std::unique_ptr<httplib::Client>> streamClients;
  std::vector<std::thread> streams;
  for (int s = 0; s < kStreams; ++s) {
    streamClients.push_back(std::make_unique<httplib::Client>(server.url));
    httplib::Client* c = streamClients.back().get();
    const Account a = accounts[static_cast<std::size_t>(s)];
    streams.emplace_back([c, a, &events, &stop, url = server.url] {
      std::string buffer;
      bool subscribed = false;
      c->set_read_timeout(120, 0);
      c->Get("/api/realtime", [&](const char* data, std::size_t n) {
        buffer.append(data, n);
        std::size_t end;
        while ((end = buffer.find("\n\n")) != std::string::npos) {
          const std::string frame = buffer.substr(0, end);
          buffer.erase(0, end + 2);
          if (!subscribed && frame.find("PB_CONNECT") != std::string::npos) {
            const std::string id = frame.substr(3, frame.find('\n') - 3);
            httplib::Client(url).Post("/api/realtime", httplib::Headers{{"Authorization", a.token}},
                                      Json{{"clientId", id}, {"subscriptions", Json::array({"sessions/*"})}}.dump(),
                                      "application/json");
            subscribed = true;
          } else {
            ++events;
          }
        }
        return !stop.load();
      });
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  std::vector<std::vector<double>> latencies(kClients);
  std::vector<std::vector<double>> byKind(kKinds);
  std::mutex byKindMu;
  std::atomic<int> failures{0}, created{0}, deleted{0};
  const auto start = Clock::now();
  std::vector<std::thread> clients;
  for (int k = 0; k < kClients; ++k) {
    clients.emplace_back([&, k] {
      const Account& a = accounts[static_cast<std::size_t>(k)];
      httplib::Client client(server.url);
      client.set_keep_alive(true);
  client.set_tcp_nodelay(true);  // as the app's HTTP client does
      const httplib::Headers h{{"Authorization", a.token}};
      std::mt19937 rng(static_cast<unsigned>(k));
      std::vector<std::string> mine;
      auto& lat = latencies[static_cast<std::size_t>(k)];
      std::vector<std::vector<double>> kinds(kKinds);
      for (int i = 0; i < kRequests / kClients; ++i) {
        const int pick = static_cast<int>(rng() % 100);
        const std::string base = "/api/collections/sessions/records";
        const std::string some = mine.empty() ? std::string() : mine[rng() % mine.size()];
        int want = 200;
        const auto t0 = Clock::now();
        auto send = [&]() -> httplib::Result {
          if (pick < 40 || mine.empty()) return client.Post(base, h, session(a.id, i).dump(), "application/json");
          if (pick < 55) return client.Patch(base + "/" + some, h, Json{{"duration_seconds", i}}.dump(), "application/json");
          if (pick < 80) return client.Get(base + "/" + some, h);
          if (pick < 95)
            return client.Get(base + "?perPage=30&sort=-created&filter=" + httplib::detail::encode_query_param("user = \"" + a.id + "\""), h);
          want = 204;
          return client.Delete(base + "/" + some, h);
        };
        const bool creating = pick < 40 || mine.empty();
        const Kind kind = creating    ? kCreate
                          : pick < 55 ? kUpdate
                          : pick < 80 ? kView
                          : pick < 95 ? kList
                                      : kDelete;
        const httplib::Result r = send();
        if (creating && r && r->status == 200) {
          mine.push_back(Json::parse(r->body)["id"].get<std::string>());
          ++created;
        }
        if (want == 204) {
          mine.erase(std::find(mine.begin(), mine.end(), some));
          if (r && r->status == 204) ++deleted;
        }
        lat.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        kinds[kind].push_back(lat.back());
        if (!r || r->status != want) ++failures;
      }
      std::lock_guard lk(byKindMu);
      for (int n = 0; n < kKinds; ++n) byKind[n].insert(byKind[n].end(), kinds[n].begin(), kinds[n].end());
    });
  }
  for (auto& t : clients) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  stop = true;
  for (auto& c : streamClients) c->stop();
  for (auto& t : streams) t.join();

  std::vector<double> all;
  for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  const double rps = static_cast<double>(all.size()) / seconds;
  const double p50 = percentile(all, 0.5), p99 = percentile(all, 0.99);
  const long peakKb = server.peakKb();
  const std::uintmax_t data = dataBytes(dir);

  const std::vector<Account> writers(accounts.begin(), accounts.begin() + kWriters);
  // Rounds with and without listing take turns, so a stall of the whole server (a log restart) or the data
  // growing between rounds weighs on both alike; each side's p99 is taken over all its rounds.
  Figures quiet, busy;
  std::vector<double> quietRoundP99, busyRoundP99;
  for (int round = 0; round < kListingRounds; ++round) {
    for (const bool listing : {false, true}) {
      const Figures f = mixedWithLists(server.url, writers, listers, listing);
      (listing ? busyRoundP99 : quietRoundP99).push_back(percentile(f.writes, 0.99));
      Figures& into = listing ? busy : quiet;
      for (auto [to, from] : {std::pair{&into.writes, &f.writes},
                              {&into.views, &f.views},
                              {&into.lists, &f.lists},
                              {&into.health, &f.health}})
        to->insert(to->end(), from->begin(), from->end());
      into.failures += f.failures;
    }
  }
  const BigRecordFigures bigRecord = listsBesideBigRecord(server.url, listers[0]);
  int opened = 0;
  const std::vector<double> duringStreams =
      writesWhileStreamsOpen(server.url, accounts[kClients - 1], opened);
  server.stop();
  double bigWrite = 0;
  {
    // measured as the small one was: a fresh server process on the data, nothing else running
    ServerProcess fresh(dir);
    bigWrite = singleWriteMs(fresh.url, accounts[0]);
  }

  std::printf("devserver under load: %d clients, %zu requests (%d failed), %d realtime streams (%ld events)\n", kClients, all.size(),
              failures.load(), kStreams, events.load());
  std::printf("  collection      %8d records at the end\n", kPreloaded + created.load() - deleted.load());
  std::printf("  requests/s      %8.0f   (goal >= 2000)\n", rps);
  std::printf("  p50 / p99       %8.2f / %.2f ms   (goal p99 < 50 ms)\n", p50, p99);
  for (int n = 0; n < kKinds; ++n)
    std::printf("    %-8s %6zu   p50 / p99 %8.2f / %.2f ms\n", kKindNames[n], byKind[n].size(),
                percentile(byKind[n], 0.5), percentile(byKind[n], 0.99));
  std::printf("  peak RSS        %8.1f MB\n", static_cast<double>(peakKb) / 1024.0);
  std::printf("  data size       %8.1f MB   (RSS / data %.2f, goal <= 3)\n", static_cast<double>(data) / 1048576.0,
              static_cast<double>(peakKb) * 1024.0 / static_cast<double>(data));
  std::printf("  single write    %8.2f ms at ~100 records, %.2f ms at > 20,000   (ratio %.2f, goal <= 1.5)\n", smallWrite, bigWrite,
              bigWrite / smallWrite);
  std::printf("  %d users listing %d sessions each (filter and sort) beside %d users writing and viewing:\n",
              kListers, kListerSessions, kWriters);
  std::printf("    lists          %6zu   p50 / p99 %8.2f / %.2f ms   (goal p99 < 50 ms)  (%d failed)\n",
              busy.lists.size(), percentile(busy.lists, 0.5), percentile(busy.lists, 0.99), busy.failures);
  std::printf(
      "    writes p99     %8.2f ms, nobody listing %.2f ms   (ratio %.2f, goal unchanged)  (%d failed)\n",
      percentile(busy.writes, 0.99), percentile(quiet.writes, 0.99),
      percentile(busy.writes, 0.99) / percentile(quiet.writes, 0.99), quiet.failures);
  std::printf("    writes p99 by round, nobody listing / listing:");
  for (int round = 0; round < kListingRounds; ++round)
    std::printf("  %.2f / %.2f", quietRoundP99[static_cast<std::size_t>(round)],
                busyRoundP99[static_cast<std::size_t>(round)]);
  std::printf(" ms\n");
  std::vector<double> roundRatios;
  for (int round = 0; round < kListingRounds; ++round)
    roundRatios.push_back(busyRoundP99[static_cast<std::size_t>(round)] /
                          quietRoundP99[static_cast<std::size_t>(round)]);
  std::sort(roundRatios.begin(), roundRatios.end());
  const std::size_t mid = roundRatios.size() / 2;
  const double medianRatio =
      roundRatios.size() % 2 ? roundRatios[mid] : (roundRatios[mid - 1] + roundRatios[mid]) / 2;
  std::printf("    writes p99 ratio by round: median %.2f, from %.2f to %.2f\n", medianRatio,
              roundRatios.front(), roundRatios.back());
  std::printf("    views p99      %8.2f ms, nobody listing %.2f ms\n", percentile(busy.views, 0.99),
              percentile(quiet.views, 0.99));
  std::printf("    health p99     %8.2f ms, nobody listing %.2f ms\n", percentile(busy.health, 0.99),
              percentile(quiet.health, 0.99));
  std::printf(
      "  a session of 10 MB: written in %.0f ms; its owner's %d lists (%s) p50 / p99 %.2f / %.2f ms  (%d "
      "failed)\n",
      bigRecord.writeMs, kBigLists, bigRecord.listed ? "it on the page" : "it NOT on the page",
      percentile(bigRecord.lists, 0.5), percentile(bigRecord.lists, 0.99), bigRecord.failures);
  std::printf("  writes while %d realtime streams open: %zu writes, p50 / p99 / max %.2f / %.2f / %.2f ms\n",
              opened, duringStreams.size(), percentile(duringStreams, 0.5), percentile(duringStreams, 0.99),
              percentile(duringStreams, 1.0));
  std::printf(
      "  reference workload (sort 1,000,000 seeded integers) %.1f ms; requests/s x reference = %.0f\n",
      reference, rps * reference / 1000.0);
  std::filesystem::remove_all(dir);
  return 0;
}
