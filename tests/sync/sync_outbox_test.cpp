// Writes that the server has not accepted stay marked in the outbox until a push of them succeeds.
#include "core/services/sync_outbox.h"
#include "features/home/data/category_settings_repository.h"
#include "features/planning/data/exam_repository.h"
#include "features/planning/data/topic_repository.h"
#include "support/backend_test.h"
#include "support/test_env.h"

namespace pm::test {
namespace {

using namespace std::chrono_literals;

class SyncOutboxTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    ann = QString::fromStdString(addUser("ann@example.com", "Ann"));
    addUser("bob@example.com", "Bob");
    store.registerAdapter<Topic>();
    store.registerAdapter<CategorySettings>();
    store.registerAdapter<ExamBlock>();
    runSync(TopicRepository::init(store));
    runSync(ExamRepository::init(store));
    runSync(CategorySettingsRepository::init(store));
  }
  std::shared_ptr<PocketBase> client(const char* email) { return signIn(email); }
  // Lets the writes run through their retries (1 s, then 3 s on the virtual clock).
  void settle() { drainBackgroundWrites(time); }
  void failWrites(const std::string& collection) {
    devserver::DevServer::Fault fault;
    fault.status = 503;
    for (const char* method : {"POST", "PATCH", "DELETE"})
      server.setFault(method, "/api/collections/" + collection + "/records**", fault);
  }

  // The first create of the collection fails once; the write after it is already made.
  void failFirstCreate(const std::string& collection) {
    devserver::DevServer::Fault fault;
    fault.status = 503;
    fault.times = 1;
    server.setFault("POST", "/api/collections/" + collection + "/records", fault);
  }

  VirtualTime time;
  LogCapture logs;
  QString ann;
};

TEST_F(SyncOutboxTest, AFailedPushStaysMarkedAndOnlyItsOwnerSendsItAgain) {
  auto annClient = client("ann@example.com");
  TopicRepository topics(annClient, store);
  failWrites("topics");
  const Topic topic = runSync(topics.add(QStringLiteral("Algebra"), 0xFF4CAF50));
  settle();
  EXPECT_TRUE(server.records("topics").empty());
  SyncOutbox outbox(store);
  const auto mark = outbox.pending(QStringLiteral("topics"), topic.id);
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->owner, ann);
  EXPECT_EQ(mark->op, SyncOutbox::Op::Upsert);
  server.clearFaults();

  // Another account signed in on this device does not send Ann's record.
  auto bobClient = client("bob@example.com");
  runSync(pushPending(bobClient, QStringLiteral("topics"), store));
  EXPECT_TRUE(server.records("topics").empty());
  EXPECT_TRUE(outbox.pending(QStringLiteral("topics"), topic.id));

  runSync(pushPending(annClient, QStringLiteral("topics"), store));
  ASSERT_EQ(server.records("topics").size(), 1u);
  EXPECT_EQ(server.records("topics")[0]["user"], ann.toStdString());
  EXPECT_EQ(server.records("topics")[0]["name"], "Algebra");
  EXPECT_FALSE(outbox.pending(QStringLiteral("topics"), topic.id));
}

TEST_F(SyncOutboxTest, AFailedDeleteIsSentAgainAndAGoneRecordCountsAsDeleted) {
  auto pb = client("ann@example.com");
  TopicRepository topics(pb, store);
  const Topic kept = runSync(topics.add(QStringLiteral("Physics"), 0xFF2196F3));
  settle();
  ASSERT_EQ(server.records("topics").size(), 1u);
  SyncOutbox outbox(store);
  EXPECT_FALSE(outbox.pending(QStringLiteral("topics"), kept.id));

  failWrites("topics");
  pushDelete(pb, QStringLiteral("topics"), kept.id, store);
  pushDelete(pb, QStringLiteral("topics"), QStringLiteral("neverwasthere00"), store);
  settle();
  EXPECT_EQ(server.records("topics").size(), 1u);
  EXPECT_EQ(outbox.forCollection(QStringLiteral("topics")).size(), 2u);

  server.clearFaults();
  runSync(pushPending(pb, QStringLiteral("topics"), store));
  EXPECT_TRUE(server.records("topics").empty());
  EXPECT_TRUE(outbox.forCollection(QStringLiteral("topics")).empty());
}

TEST_F(SyncOutboxTest, AnAcceptedPushClearsOnlyTheWriteItSent) {
  SyncOutbox outbox(store);
  const SyncOutbox::Entry first{QStringLiteral("topics"), QStringLiteral("t1"), ann, SyncOutbox::Op::Upsert,
                                Json::parse(R"({"name":"A"})")};
  SyncOutbox::Entry second = first;
  second.body = Json::parse(R"({"name":"B"})");
  outbox.mark(first);
  outbox.mark(second);  // written again while the first push was on its way
  outbox.clearIfUnchanged(first);
  EXPECT_EQ(outbox.pending(QStringLiteral("topics"), QStringLiteral("t1")), second);
  outbox.clearIfUnchanged(second);
  EXPECT_FALSE(outbox.pending(QStringLiteral("topics"), QStringLiteral("t1")));

  // Marks written while signed out go to the next user who signs in here; owned ones keep their owner.
  SyncOutbox::Entry unowned = first;
  unowned.owner.clear();
  SyncOutbox::Entry bobs = first;
  bobs.id = QStringLiteral("t2");
  bobs.owner = QStringLiteral("bob");
  outbox.mark(unowned);
  outbox.mark(bobs);
  outbox.adoptUnowned(ann);
  EXPECT_EQ(outbox.pending(QStringLiteral("topics"), QStringLiteral("t1"))->owner, ann);
  EXPECT_EQ(outbox.pending(QStringLiteral("topics"), QStringLiteral("t2"))->owner, QStringLiteral("bob"));
}

// An older push of a record, retried after its first attempt failed, never lands after a newer write of
// the same record: neither a rename nor a delete is undone.
TEST_F(SyncOutboxTest, ARetriedOlderPushNeverUndoesANewerWriteOfTheRecord) {
  auto pb = client("ann@example.com");
  TopicRepository topics(pb, store);
  failFirstCreate("topics");
  const Topic topic = runSync(topics.add(QStringLiteral("Original"), 0xFF4CAF50));
  runSync(topics.rename(topic.id, QStringLiteral("Renamed")));
  settle();
  ASSERT_EQ(server.records("topics").size(), 1u);
  EXPECT_EQ(server.records("topics")[0]["name"], "Renamed");
  EXPECT_TRUE(SyncOutbox(store).forCollection(QStringLiteral("topics")).empty());

  ExamRepository exams(pb, store);
  failFirstCreate("exam_blocks");
  ExamBlock exam;
  exam.id = QStringLiteral("exam00000000001");
  exam.dateKey = QStringLiteral("2026-02-03");
  exam.topicId = topic.id;
  exam.startMin = 540;
  exam.endMin = 660;
  runSync(exams.save(exam));
  runSync(exams.remove(exam.id));
  settle();
  EXPECT_TRUE(server.records("exam_blocks").empty());
  EXPECT_TRUE(SyncOutbox(store).forCollection(QStringLiteral("exam_blocks")).empty());

  // A save after a delete whose first attempt failed: the delete does not take the saved record.
  runSync(exams.save(exam));
  settle();
  devserver::DevServer::Fault fault;
  fault.status = 503;
  fault.times = 1;
  server.setFault("DELETE", "/api/collections/exam_blocks/records/*", fault);
  runSync(exams.remove(exam.id));
  exam.endMin = 690;
  runSync(exams.save(exam));
  settle();
  ASSERT_EQ(server.records("exam_blocks").size(), 1u);
  EXPECT_EQ(server.records("exam_blocks")[0]["end_min"], 690);
}

TEST_F(SyncOutboxTest, SavedSettingsStayPendingUntilAnUploadOfThemSucceeds) {
  auto pb = client("ann@example.com");
  auto settings = std::make_shared<CategorySettingsRepository>(pb, store);
  failWrites("user_settings");
  runSync(settings->update([](CategorySettings& s) { s.dayCutoffHour = 5; }));
  settle();
  EXPECT_TRUE(settings->hasPendingUpload(ann));
  server.clearFaults();
  runSync(settings->_syncToServer());
  EXPECT_FALSE(settings->hasPendingUpload(ann));
  ASSERT_EQ(server.records("user_settings").size(), 1u);
  EXPECT_EQ(server.records("user_settings")[0]["day_cutoff_hour"], 5);
}

}  // namespace
}  // namespace pm::test
