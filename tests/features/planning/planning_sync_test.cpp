#include "features/planning/data/exam_repository.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"
#include "support/backend_test.h"
#include "support/test_env.h"

#include <set>

namespace pm::test {
namespace {

class PlanningSyncTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    user = addUser("ann@example.com", "Ann");
    pb = signIn("ann@example.com");
    store.registerAdapter<Topic>();
    store.registerAdapter<PlannedHours>();
    store.registerAdapter<ExamBlock>();
    runSync(TopicRepository::init(store));
    runSync(PlanningRepository::init(store));
    runSync(ExamRepository::init(store));
  }
  std::set<std::string> ids(const std::string& collection) {
    std::set<std::string> out;
    for (const auto& r : server.records(collection)) out.insert(r["id"].get<std::string>());
    return out;
  }

  VirtualTime time;
  LogCapture logs;
  std::string user;
};

TEST_F(PlanningSyncTest, SetPeriodDeletesEveryOldPlanAndCreatesOne) {
  PlanningRepository plans(pb, store);
  runSync(plans.setPeriod(QStringLiteral("2026-03-12"), 0, QStringLiteral("t1")));
  runSync(plans.setPeriod(QStringLiteral("2026-03-12"), 1, QStringLiteral("t1")));
  ASSERT_TRUE(waitUntil([&] { return ids("planned_hours").size() == 2; }));
  // A second device set the same morning meanwhile: both mornings go.
  const QString other = QStringLiteral("otherdevice0001");
  store.openedBox<PlannedHours>(QStringLiteral("planned_hours"))
      ->put(other, PlannedHours{other, QStringLiteral("2026-03-12"), QStringLiteral("t2"), 0});
  server.putRecord("planned_hours", {{"id", other.toStdString()}, {"user", user}, {"date_key", "2026-03-12"},
                                     {"topic_id", "t2"}, {"period", 0}});
  runSync(plans.setPeriod(QStringLiteral("2026-03-12"), 0, QStringLiteral("t3")));

  std::set<std::string> local;
  for (const PlannedHours& p : plans.getAll()) local.insert(p.id.toStdString());
  ASSERT_EQ(local.size(), 2u);
  ASSERT_TRUE(waitUntil([&] { return ids("planned_hours") == local; }));
  for (const auto& r : server.records("planned_hours")) {
    EXPECT_EQ(r["user"], user);
    EXPECT_EQ(r["date_key"], "2026-03-12");
    ASSERT_TRUE(r.contains("period"));
    if (r["period"] == 0) {
      EXPECT_EQ(r["topic_id"], "t3");
    }
  }
}

TEST_F(PlanningSyncTest, TopicsAndExamsCarryTheirBodies) {
  TopicRepository topics(pb, store);
  ExamRepository exams(pb, store);
  const Topic t = runSync(topics.add(QStringLiteral("Maths \"A\""), 0xFFE91E63));
  ExamBlock e{QStringLiteral("exam00000000001"), QStringLiteral("2026-03-12"), t.id, 540, 600};
  runSync(exams.save(e));
  ASSERT_TRUE(waitUntil([&] { return ids("topics").size() == 1 && ids("exam_blocks").size() == 1; }));
  runSync(topics.setActive(t.id));
  e.endMin = 660;
  runSync(exams.save(e));  // stored before: an update
  ASSERT_TRUE(waitUntil([&] {
    return server.records("topics")[0]["is_active"] == false && server.records("exam_blocks")[0]["end_min"] == 660;
  }));
  const auto topic = server.records("topics")[0];
  EXPECT_EQ(topic["name"], "Maths \"A\"");
  EXPECT_EQ(topic["color_value"], 0xFFE91E63LL);
  const auto exam = server.records("exam_blocks")[0];
  EXPECT_EQ(exam["date_key"], "2026-03-12");
  EXPECT_EQ(exam["start_min"], 540);
  EXPECT_EQ(server.requestCount("POST", "/api/collections/exam_blocks/records"), 1);

  runSync(exams.remove(e.id));
  ASSERT_TRUE(waitUntil([&] { return ids("exam_blocks").empty(); }));
}

}  // namespace
}  // namespace pm::test
