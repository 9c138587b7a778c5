// Two devices of one user against the development server: random writes through the repositories,
// a fifth of them meeting failing writes, realtime dropped at random, devices killed and started again on
// their folders, then the recovery a sign-in runs (pending sessions pushed, full sync). Afterwards both
// devices and the server hold the same records, nothing a device acknowledged was lost, no delete came
// back and the settings agree.
//
// A kill keeps the device's files as they are at that moment (with, at times, a replacement cut short
// beside a box) and lets no later request of that device reach the server; the device's store and
// services are then torn down, the files put back, and a new device starts on the folder with the full
// sync a start-up runs. Kills come right after an operation, at a random box change while its pushes run,
// and at a random box change inside the start-up's full sync.
//
// The operations and faults come from one seed (PELLMOOR_SIM_SEED overrides it); a failure prints it.
// Which realtime events reach a device before its next operation is left to timing, as on real devices.
#include "core/services/backend_writes.h"
#include "core/services/pb_ids.h"
#include "core/services/sync_outbox.h"
#include "core/store/record_table.h"
#include "features/home/data/category_settings_repository.h"
#include "features/planning/data/exam_repository.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"
#include "features/timer/data/saved_location_repository.h"
#include "sync/data_sync_service.h"
#include "sync/full_sync.h"
#include "sync/record_builders.h"
#include "sync/session_sync_service.h"
#include "sync_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <set>

namespace pm::test {
namespace {

using namespace std::chrono_literals;
using devserver::DevServer;

constexpr int kOperations = 1000;
constexpr double kFailingShare = 0.2;
constexpr int kKillEvery = 20;  // operations; a start-up's full sync is cut at times too
constexpr int kLeastKills = 50;
const char* const kEmail = "ann@example.com";

const char* const kCollections[] = {"sessions", "topics", "planned_hours", "exam_blocks", "saved_locations"};

// A record in the form the comparison uses: its backend fields, whichever side it comes from.
Json sessionForm(const Session& s) {
  Json out = store::recordUploadBody<Json>(s);
  out["started_at"] = sessionStartedAtText(s).toStdString();
  return out;
}

template <typename T>
Json formOf(const T& record) {
  if constexpr (std::is_same_v<T, Session>) return sessionForm(record);
  else return store::recordUploadBody<Json>(record);
}

using Records = std::map<QString, Json>;

template <typename T>
Records boxRecords(store::BoxStore& store, const QString& name) {
  Records out;
  if (auto box = store.openedBox<T>(name))
    box->forEach([&](const store::BoxKey& key, const T& value) { out[key.toString()] = formOf(value); });
  return out;
}

Records deviceRecords(store::BoxStore& store, const QString& collection) {
  if (collection == QLatin1String("sessions")) return boxRecords<Session>(store, collection);
  if (collection == QLatin1String("topics")) return boxRecords<Topic>(store, collection);
  if (collection == QLatin1String("planned_hours")) return boxRecords<PlannedHours>(store, collection);
  if (collection == QLatin1String("exam_blocks")) return boxRecords<ExamBlock>(store, collection);
  return boxRecords<SavedLocation>(store, collection);
}

Json serverForm(const QString& collection, const Json& record) {
  if (collection == QLatin1String("sessions")) return formOf(sync::sessionFromRecord(record));
  if (collection == QLatin1String("topics")) return formOf(sync::topicFromRecord(record));
  if (collection == QLatin1String("planned_hours")) return formOf(sync::plannedHoursFromRecord(record));
  if (collection == QLatin1String("exam_blocks")) return formOf(sync::examBlockFromRecord(record));
  return formOf(sync::savedLocationFromRecord(record));
}

Json toAppJson(const devserver::Json& record) { return Json::parse(record.dump()); }

// One device: its own store, client, repositories and realtime mirrors.
struct Device {
  Device(std::shared_ptr<PocketBase> client, const QString& folder) : store(folder), pb(std::move(client)) {
    runSync(CategorySettingsRepository::init(store.store));
    sessions = DefaultSessionRepository::fromStore(pb, store.store);
    topics = std::make_unique<TopicRepository>(pb, store.store);
    plans = std::make_unique<PlanningRepository>(pb, store.store);
    exams = std::make_unique<ExamRepository>(pb, store.store);
    places = SavedLocationRepository::fromStore(pb, store.store);
    settings = std::make_shared<CategorySettingsRepository>(pb, store.store);
    sessionSync = SessionSyncService::create(
        pb, [] {}, store.store);
    dataSync = DataSyncService::create(
        pb, [] {}, store.store);
    runSync(sessionSync->start());
    runSync(dataSync->start());
  }
  ~Device() {
    runSync(sessionSync->stop());
    runSync(dataSync->stop());
  }
  Json settingsForm() const {
    return CategorySettingsRepository::toBody(settings->get(), pb->authStore().userId());
  }

  SyncDevice store;
  std::shared_ptr<PocketBase> pb;
  std::shared_ptr<DefaultSessionRepository> sessions;
  std::unique_ptr<TopicRepository> topics;
  std::unique_ptr<PlanningRepository> plans;
  std::unique_ptr<ExamRepository> exams;
  std::shared_ptr<SavedLocationRepository> places;
  std::shared_ptr<CategorySettingsRepository> settings;
  std::shared_ptr<SessionSyncService> sessionSync;
  std::shared_ptr<DataSyncService> dataSync;
};

// What the operations did to one record: who wrote it, what the last write held, whether any
// operation deleted it.
struct History {
  std::set<int> writers;
  Json last;
  bool deleted = false;
  bool deletedLast = false;  // no write came after the last delete
  std::set<int> deleters;
};

class SyncSimulation : public BackendTest {
 protected:
  void SetUp() override {
    if (const char* env = std::getenv("PELLMOOR_SIM_SEED")) seed = std::strtoull(env, nullptr, 10);
    rng.seed(seed);
    BackendTest::SetUp();
    user = addUser(kEmail, "Ann");
    for (int i = 0; i < 2; ++i) devices[i] = std::make_unique<Device>(signedIn(), folders[i].path());
  }
  void TearDown() override {
    server.clearFaults();
    settle();
    for (auto& wires : tripwires) wires.clear();
    devices[0].reset();
    devices[1].reset();
    BackendTest::TearDown();
  }

  // A client signed in as the user with a token the server issued (a password sign-in per start costs
  // the server's key derivation each time).
  std::shared_ptr<PocketBase> signedIn() {
    auto pb = std::make_shared<PocketBase>(QString::fromStdString(server.baseUrl()));
    Json record = Json::object();
    record["id"] = user;
    record["email"] = kEmail;
    pb->authStore().save(QString::fromStdString(server.issueToken(user)), record);
    return pb;
  }

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }
  template <typename C>
  const auto& pick(const C& items) {
    return items[static_cast<size_t>(below(static_cast<int>(items.size())))];
  }

  // Lets the started pushes run through their retries, and the writes outside the gate end with the
  // pushes queued behind them. Which realtime events arrive before the next operation is left to timing.
  void settle() {
    const auto idle = [] { return pbSyncGate().inUse() == 0 && pbSyncGate().waiting() == 0; };
    for (int i = 0; i < 60; ++i) {
      drainBackgroundWrites(time);
      if (waitForBackendCalls() && idle()) return;
    }
    ADD_FAILURE() << "the pushes did not settle";
  }
  // Both devices hold what the server holds: the realtime events of the last pushes have arrived.
  bool converged() {
    for (const char* name : kCollections) {
      const QString collection = QString::fromLatin1(name);
      Records onServer;
      for (const auto& r : server.records(name))
        onServer[QString::fromStdString(r["id"].get<std::string>())] = serverForm(collection, toAppJson(r));
      for (auto& d : devices)
        if (deviceRecords(d->store.store, collection) != onServer) return false;
    }
    return true;
  }

  // Every write fails this operation's way: some a few times, some always, some after landing.
  void maybeFailWrites() {
    if (!chance(kFailingShare)) return;
    DevServer::Fault fault;
    fault.status = chance(0.5) ? 500 : 503;
    const int times = below(4);
    fault.times = times == 3 ? -1 : times + 1;
    fault.afterHandling = chance(0.3);
    for (const char* method : {"POST", "PATCH", "DELETE"})
      for (const char* pattern : {"/api/collections/*/records", "/api/collections/*/records/*"})
        server.setFault(method, pattern, fault);
  }

  // Notes what the operation changed in the device's box of the collection. An edit of `target` counts
  // as the device's write even when it changed nothing here: the device still sends its whole copy.
  template <typename F>
  void run(int device, const QString& collection, F operation, const QString& target = {}) {
    Device& d = *devices[device];
    const Records before = deviceRecords(d.store.store, collection);
    operation(d);
    const Records after = deviceRecords(d.store.store, collection);
    for (const auto& [id, form] : after) {
      const auto old = before.find(id);
      if (old != before.end() && old->second == form && id != target) continue;
      History& h = history[collection][id];
      h.writers.insert(device);
      h.last = form;
      h.deletedLast = false;
      if (old == before.end()) known[collection].push_back(id);
    }
    for (const auto& [id, form] : before)
      if (!after.count(id)) {
        History& h = history[collection][id];
        h.deleted = h.deletedLast = true;
        h.deleters.insert(device);
      }
  }

  // ---- kills ----

  // The device's files now, as a killed process leaves them; `torn` adds a replacement cut short before
  // its rename beside one of the boxes the full sync replaces. No request the device starts afterwards
  // reaches the server: it is signed out, and the server refuses a guest's writes.
  void killNow(int device, bool torn) {
    if (killed[device]) return;
    std::map<QString, QByteArray> files;
    const QString folder = folders[device].path();
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.box")}, QDir::Files)) {
      QFile file(folder + QLatin1Char('/') + name);
      if (file.open(QIODevice::ReadOnly)) files[name] = file.readAll();
    }
    if (torn && !files.empty()) {
      const QString name = std::next(files.begin(), static_cast<long>(tornPick % files.size()))->first;
      const QByteArray& whole = files[name];
      files[name + QLatin1Char('c')] = whole.left(whole.size() / 2);
    }
    killed[device] = std::move(files);
    devices[device]->pb->authStore().clear();
    ++kills;
  }

  // Kills the device at its `events`-th box change from now (a push clearing its mark, an echo, a
  // replaced box...). The choices are drawn here, not in the listener: the seed decides them.
  void arm(int device, int events) {
    const bool torn = chance(0.5);
    tornPick = static_cast<std::size_t>(below(16));
    auto countdown = std::make_shared<int>(events);
    Device& d = *devices[device];
    const auto onChange = [this, device, countdown, torn](const store::BoxEvent&) {
      if (*countdown > 0 && --*countdown == 0) killNow(device, torn);
    };
    SyncOutbox(d.store.store).pending(QStringLiteral("sessions"), QString());  // opens the outbox box
    std::vector<store::BoxSubscription>& wires = tripwires[device];
    wires.push_back(d.store.box<Session>("sessions")->listen(onChange));
    wires.push_back(d.store.box<Topic>("topics")->listen(onChange));
    wires.push_back(d.store.box<PlannedHours>("planned_hours")->listen(onChange));
    wires.push_back(d.store.box<ExamBlock>("exam_blocks")->listen(onChange));
    wires.push_back(d.store.box<SavedLocation>("saved_locations")->listen(onChange));
    wires.push_back(d.store.box<CategorySettings>("category_settings")->listen(onChange));
    wires.push_back(
        d.store.store.openedBox<store::Value>(QString::fromLatin1(SyncOutbox::boxName))->listen(onChange));
  }

  // Tears the killed device down once its requests have run out, puts its files back as the kill left
  // them, and starts it again on its folder with the start-up's full sync, which a kill may cut too.
  void restart(int device) {
    for (int round = 0; killed[device]; ++round) {
      settle();
      tripwires[device].clear();
      devices[device].reset();
      const QString folder = folders[device].path();
      for (const QString& name : QDir(folder).entryList(QDir::Files))
        QFile::remove(folder + QLatin1Char('/') + name);
      for (const auto& [name, bytes] : *killed[device]) {
        QFile file(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
      }
      killed[device].reset();
      devices[device] = std::make_unique<Device>(signedIn(), folder);
      if (round < 3 && chance(0.3)) {
        arm(device, 1 + below(4));
        ++armedStartups;
      }
      Device& d = *devices[device];
      d.sessions->syncPending();
      runSync(FullSyncService(d.pb, d.store.store).syncAll());
      if (killed[device]) ++startupKills;
      settle();
      tripwires[device].clear();
    }
  }

  std::optional<QString> knownId(const char* collection) {
    const auto& ids = known[QString::fromLatin1(collection)];
    if (ids.empty()) return std::nullopt;
    return pick(ids);
  }

  // A device deletes only what it shows, as its screens offer nothing else.
  bool holds(int device, const char* collection, const QString& id) {
    return deviceRecords(devices[device]->store.store, QString::fromLatin1(collection)).count(id) > 0;
  }

  QString dateKey() { return QDate(2026, 1, 5).addDays(below(20)).toString(QStringLiteral("yyyy-MM-dd")); }

  void randomOperation() {
    const int device = below(2);
    switch (below(15)) {
      case 0:
      case 1: {
        SaveSessionOptions options;
        // Some runs are saved by both devices: they derive the same id.
        if (chance(0.3)) options.dedupKey = QStringLiteral("run-%1").arg(below(40));
        if (auto topic = knownId("topics"); topic && chance(0.5)) options.topicId = *topic;
        const qint64 duration = 60 * (5 + below(90));
        run(device, QStringLiteral("sessions"),
            [&](Device& d) { runSync(d.sessions->saveSession(true, duration, options)); });
        break;
      }
      case 2:
        if (auto id = knownId("sessions")) {
          const qint64 duration = 60 * (5 + below(90));
          run(
              device, QStringLiteral("sessions"),
              [&](Device& d) {
                runSync(d.sessions->updateSession(*id, duration, time.clock().now().toLocalTime()));
              },
              *id);
        }
        break;
      case 3:
        if (auto id = knownId("sessions"); id && holds(device, "sessions", *id))
          run(device, QStringLiteral("sessions"),
              [&](Device& d) { runSync(d.sessions->deleteSession(*id)); });
        break;
      case 4: {
        const QString name = QStringLiteral("Topic %1").arg(below(1000));
        run(device, QStringLiteral("topics"),
            [&](Device& d) { runSync(d.topics->add(name, 0xFF000000u + below(0xFFFFFF))); });
        break;
      }
      case 5:
        if (auto id = knownId("topics")) {
          const QString name = QStringLiteral("Renamed %1").arg(below(1000));
          const quint32 color = 0xFF000000u + below(0xFFFFFF);
          const bool rename = chance(0.5);
          run(
              device, QStringLiteral("topics"),
              [&](Device& d) {
                if (rename) runSync(d.topics->rename(*id, name));
                else runSync(d.topics->recolor(*id, color));
              },
              *id);
        }
        break;
      case 6:
        if (auto id = knownId("topics"))
          run(
              device, QStringLiteral("topics"), [&](Device& d) { runSync(d.topics->setActive(*id)); }, *id);
        break;
      case 7:
      case 8: {
        const QString day = dateKey();
        const int period = below(2);
        std::optional<QString> topic = chance(0.8) ? knownId("topics") : std::nullopt;
        run(device, QStringLiteral("planned_hours"),
            [&](Device& d) { runSync(d.plans->setPeriod(day, period, topic)); });
        break;
      }
      case 9: {
        ExamBlock exam;
        const auto existing = knownId("exam_blocks");
        exam.id = existing && chance(0.5) ? *existing : pbId();
        exam.dateKey = dateKey();
        exam.topicId = knownId("topics").value_or(QStringLiteral("notopic00000001"));
        exam.startMin = 60 * (8 + below(8));
        exam.endMin = exam.startMin + 60 + 30 * below(6);
        run(
            device, QStringLiteral("exam_blocks"), [&](Device& d) { runSync(d.exams->save(exam)); }, exam.id);
        break;
      }
      case 10:
        if (auto id = knownId("exam_blocks"); id && holds(device, "exam_blocks", *id))
          run(device, QStringLiteral("exam_blocks"), [&](Device& d) { runSync(d.exams->remove(*id)); });
        break;
      case 11: {
        SavedLocation place;
        const auto existing = knownId("saved_locations");
        place.id = existing && chance(0.5) ? *existing : pbId();
        place.name = QStringLiteral("Place %1").arg(below(1000));
        place.lat = 50.0 + below(1000) / 1000.0;
        place.lon = 4.0 + below(1000) / 1000.0;
        place.radiusMeters = 50 + 10 * below(20);
        run(
            device, QStringLiteral("saved_locations"), [&](Device& d) { runSync(d.places->save(place)); },
            place.id);
        break;
      }
      case 12:
        if (auto id = knownId("saved_locations"); id && holds(device, "saved_locations", *id))
          run(device, QStringLiteral("saved_locations"), [&](Device& d) { runSync(d.places->remove(*id)); });
        break;
      default: {
        const int cutoff = below(6);
        const int target = 30 * (1 + below(10));
        const auto change = [cutoff, target](CategorySettings& s) {
          s.dayCutoffHour = cutoff;
          s.studyDailyTargetMinutes = target;
        };
        runSync(devices[device]->settings->update(change));
        break;
      }
    }
  }

  std::map<QString, Records> serverRecords() {
    std::map<QString, Records> out;
    for (const char* name : kCollections) {
      const QString collection = QString::fromLatin1(name);
      Records& records = out[collection];
      for (const auto& r : server.records(name)) {
        EXPECT_EQ(r["user"], user) << name << " record " << r["id"] << " is another user's";
        records[QString::fromStdString(r["id"].get<std::string>())] = serverForm(collection, toAppJson(r));
      }
    }
    return out;
  }

  std::uint64_t seed = 20261217;
  std::mt19937_64 rng;
  VirtualTime time;
  LogCapture logs;
  std::string user;
  std::unique_ptr<Device> devices[2];
  QTemporaryDir folders[2];
  std::optional<std::map<QString, QByteArray>> killed[2];  // the files a kill left, until the restart
  std::vector<store::BoxSubscription> tripwires[2];
  std::size_t tornPick = 0;
  int kills = 0;
  int startupKills = 0;
  int armedStartups = 0;
  std::map<QString, std::map<QString, History>> history;
  std::map<QString, std::vector<QString>> known;  // record ids in the order operations made them
};

TEST_F(SyncSimulation, TwoDevicesConvergeWithoutLosingARecord) {
  SCOPED_TRACE("seed " + std::to_string(seed) + " (PELLMOOR_SIM_SEED)");
  for (int i = 0; i < kOperations; ++i) {
    maybeFailWrites();
    randomOperation();
    const bool kill = i % kKillEvery == kKillEvery / 2;
    const int victim = below(2);
    if (kill) {
      // Right after the operation, or at a box change while its pushes run.
      if (chance(0.3)) killNow(victim, false);
      else arm(victim, 1 + below(6));
    }
    settle();
    if (kill) {
      tripwires[victim].clear();
      if (!killed[victim]) killNow(victim, false);
      // Started again while the server may still refuse writes.
      restart(victim);
    }
    server.clearFaults();
    if (chance(0.05)) server.dropRealtimeConnections();
    if (chance(0.1)) time.advance(std::chrono::seconds(1 + below(10)));
  }

  // Recovery as a sign-in runs it on each device; a second pass takes in what the other pushed.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto& d : devices) {
      d->sessions->syncPending();
      EXPECT_EQ(runSync(FullSyncService(d->pb, d->store.store).syncAll()), std::nullopt);
      settle();
    }
  }
  time.advance(30s);
  settle();
  waitUntil([&] { return converged(); });

  std::cout << "kills: " << kills << " (" << startupKills << " in a start-up's full sync of " << armedStartups
            << " armed)\n";
  EXPECT_GE(kills, kLeastKills);

  const auto onServer = serverRecords();
  for (const char* name : kCollections) {
    const QString collection = QString::fromLatin1(name);
    const Records& server = onServer.at(collection);
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(deviceRecords(devices[i]->store.store, collection), server) << name << " on device " << i;
    for (const auto& [id, h] : history[collection]) {
      const auto found = server.find(id);
      if (!h.deleted) {
        EXPECT_TRUE(found != server.end()) << name << "/" << id.toStdString() << " was lost";
      }
      // A record only one device wrote holds that device's last write.
      if (found != server.end() && h.writers.size() == 1) {
        EXPECT_EQ(found->second, h.last) << name << "/" << id.toStdString() << " lost its last change";
      }
      // A delete after the last write, by the one device that wrote the record, stays a delete.
      if (h.deletedLast && h.writers.size() == 1 && h.deleters == h.writers) {
        EXPECT_TRUE(found == server.end())
            << name << "/" << id.toStdString() << " came back after its delete";
      }
    }
    for (const auto& [id, form] : server)
      EXPECT_TRUE(history[collection].count(id)) << name << "/" << id.toStdString() << " came from nowhere";
  }

  // One settings record, the same on both devices and the server.
  const auto settingsRecords = server.records("user_settings");
  ASSERT_EQ(settingsRecords.size(), 1u);
  const Json onServerSettings = CategorySettingsRepository::toBody(
      sync::settingsFromRecord(toAppJson(settingsRecords.front()), std::nullopt),
      QString::fromStdString(user));
  EXPECT_EQ(devices[0]->settingsForm(), onServerSettings);
  EXPECT_EQ(devices[1]->settingsForm(), onServerSettings);
}

}  // namespace
}  // namespace pm::test
