// Listing 20,000 `sessions` on the development server: under the owner rule (one user's own 20,000) and under
// the shared-group rule (50 users of one group with 400 each, listed by one of them). Each run fetches the full
// list in pages of 1000, as the client does; the group rule should stay within twice the owner rule. The
// filtered runs make the server read every row the rule lets through and test the filter on each.
#include "dev_server.h"

#include <httplib.h>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

using pm::devserver::DevServer;
using Json = pm::devserver::Json;

namespace {

constexpr int kRecords = 20000;
constexpr int kUsers = 50;
constexpr int kBatch = 1000;

Json session(const std::string& user, int i) {
  return Json{{"user", user},
              {"category", "study"},
              {"mode", "focus"},
              {"completed", i % 10 != 0},
              {"duration", 1500 + i % 600},
              {"started_at", "2026-01-01 08:00:00.000Z"},
              {"lat", 50.85},
              {"lon", 4.35}};
}

struct Fixture {
  DevServer server;
  std::string ownerToken, memberToken;

  Fixture() {
    if (!server.start()) throw std::runtime_error("the development server did not start");
    // One user with 20,000 records, and fifty users of one group with 400 each. Their records are written in
    // turns, as users writing at the same time leave them in the table.
    const std::string owner = server.createUser("owner@example.com", "secret-pass-1", "Owner")["id"].get<std::string>();
    ownerToken = server.issueToken(owner);
    server.putRecord("groups", {{"id", "grp000000000001"}, {"name", "Bench"}, {"created_by", ""}, {"invite_code", "BENCH2"}});
    std::vector<std::string> members;
    for (int u = 0; u < kUsers; ++u) {
      const std::string id =
          server.createUser("m" + std::to_string(u) + "@example.com", "secret-pass-1", "M")["id"].get<std::string>();
      server.putRecord("group_members", {{"group_id", "grp000000000001"}, {"user_id", id}});
      members.push_back(id);
    }
    memberToken = server.issueToken(members.front());
    for (int i = 0; i < kRecords; ++i) {
      server.putRecord("sessions", session(owner, i));
      server.putRecord("sessions", session(members[static_cast<std::size_t>(i % kUsers)], i));
    }
  }
  static Fixture& get() {
    static Fixture fixture;
    return fixture;
  }
};

// Pages of the full list; the number of records fetched.
int fullList(const std::string& base, const std::string& token, const std::string& filter) {
  httplib::Client client(base);
  const httplib::Headers headers{{"Authorization", token}};
  int total = 0;
  for (int page = 1;; ++page) {
    httplib::Params params{{"page", std::to_string(page)}, {"perPage", std::to_string(kBatch)}, {"sort", "created"}, {"skipTotal", "1"}};
    if (!filter.empty()) params.emplace("filter", filter);
    const auto res = client.Get("/api/collections/sessions/records", params, headers);
    if (!res || res->status != 200) return -1;
    const Json body = Json::parse(res->body, nullptr, false);
    const int n = body.is_object() ? static_cast<int>(body["items"].size()) : 0;
    total += n;
    if (n < kBatch) return total;
  }
}

void run(benchmark::State& state, bool shared, const std::string& filter, int expected) {
  auto& f = Fixture::get();
  const std::string base = f.server.baseUrl();
  int count = 0;
  for (auto _ : state) count = fullList(base, shared ? f.memberToken : f.ownerToken, filter);
  if (count != expected) state.SkipWithError(("unexpected record count " + std::to_string(count)).c_str());
  state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * count, benchmark::Counter::kIsRate);
}

void BM_OwnerRule(benchmark::State& state) { run(state, false, {}, kRecords); }
void BM_SharedGroupRule(benchmark::State& state) { run(state, true, {}, kRecords); }
void BM_OwnerRuleFiltered(benchmark::State& state) { run(state, false, "completed = true && mode !~ 'sport:'", kRecords / 10 * 9); }
void BM_SharedGroupRuleFiltered(benchmark::State& state) { run(state, true, "completed = true && mode !~ 'sport:'", kRecords / 10 * 9); }

BENCHMARK(BM_OwnerRule)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SharedGroupRule)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OwnerRuleFiltered)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SharedGroupRuleFiltered)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
