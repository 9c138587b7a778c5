#include "features/home/application/timeline_providers.h"
#include "features/home/presentation/session_editor.h"
#include "features/screen_time/application/screen_time_progress.h"
#include "features/screen_time/application/sleep_providers.h"
#include "features/sport/application/sport_notifier.h"
#include "features/stats/application/stats_providers.h"
#include "features/timer/presentation/topic_selector.h"
#include "support/backend_test.h"
#include "timeline_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace pm::test {
namespace {

// The editor over sessions that reach the development server; the date, time and confirmation
// pickers answer from the test.
class SessionEditorTest : public TimelineScreenTest, public TestBackend {
 protected:
  void SetUp() override {
    ASSERT_TRUE(startServer());
    addUser("ann@example.com", "Ann");
    pb = signIn("ann@example.com");
    open(pb);
    topic("math", "Mathematics", 0xFF2196F3);
    topic("latin", "Latin", 0xFF9C27B0, false);  // archived
    auto& p = EditSessionSheet::pickers();
    p.date = [this](QWidget*, QDate initial, QDate first, QDate last) -> Task<std::optional<QDate>> {
      asked.push_back({initial, first, last});
      co_return nextDate;
    };
    p.time = [this](QWidget*, int) -> Task<std::optional<int>> { co_return nextMinutes; };
    p.confirmDelete = [this](QWidget*, QString title, QString text) -> Task<bool> {
      confirmText = title + QStringLiteral(" | ") + text;
      co_return answer;
    };
  }
  void TearDown() override {
    EditSessionSheet::resetPickers();
    TimelineScreenTest::TearDown();
    endBackend();
  }
  // A synced study session of 30 minutes, 17:00 to 17:30 today.
  Session synced(std::optional<QString> topicId) {
    const Session s = save(at(2026, 6, 3, 17), at(2026, 6, 3, 17, 30), std::move(topicId));
    EXPECT_TRUE(waitUntil([&] { return stored(s.id) && stored(s.id)->syncedToServer; }));
    return s;
  }
  EditSessionSheet* editor(const Session& s) {
    auto* sheet = new EditSessionSheet(s, container.get(), &window);
    sheet->resize(460, sheet->sizeHint().height());
    sheet->show();
    QApplication::processEvents();
    return sheet;
  }
  devserver::Json serverRecord(const QString& id) {
    for (const devserver::Json& r : server.records("sessions"))
      if (r["id"] == id.toStdString()) return r;
    return {};
  }

  struct Asked {
    QDate initial, first, last;
  };
  std::vector<Asked> asked;
  std::optional<QDate> nextDate;
  std::optional<int> nextMinutes;
  QString confirmText;
  bool answer = false;
};

TEST_F(SessionEditorTest, PickingTimesMovesOrFlagsTheEnd) {
  const Session s = save(at(2026, 6, 3, 17), at(2026, 6, 3, 17, 30));
  EditSessionSheet* sheet = editor(s);
  EXPECT_EQ(sheet->spanLabel()->text(), QStringLiteral("30m"));

  // Cancelling the date or the time changes nothing.
  nextDate = std::nullopt;
  runSync(sheet->pickStart());
  nextDate = QDate(2026, 6, 3);
  nextMinutes = std::nullopt;
  runSync(sheet->pickStart());
  EXPECT_EQ(sheet->start(), at(2026, 6, 3, 17));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].first, QDate(2025, 6, 3));  // 365 days before the value
  EXPECT_EQ(asked[0].last, QDate(2026, 6, 4));   // to tomorrow

  nextMinutes = 18 * 60;
  runSync(sheet->pickStart());
  EXPECT_EQ(sheet->start(), at(2026, 6, 3, 18));
  EXPECT_EQ(sheet->end(), at(2026, 6, 3, 18, 5));
  EXPECT_TRUE(sheet->saveButton()->isEnabled());

  nextMinutes = 17 * 60;
  runSync(sheet->pickEnd());
  EXPECT_EQ(sheet->end(), at(2026, 6, 3, 17));
  EXPECT_FALSE(sheet->saveButton()->isEnabled());
  EXPECT_TRUE(sheet->endField()->inError());
  EXPECT_EQ(sheet->spanLabel()->text(), QStringLiteral("End must be after start"));
  for (const auto& [theme, name] : {std::pair{Brightness::light, "light"}, std::pair{Brightness::dark, "dark"}}) {
    applyTheme(*qApp, theme);
    png(sheet, QStringLiteral("editor_error_") + name);
  }
}

TEST_F(SessionEditorTest, SaveWritesTheSpanAndTopicToTheServer) {
  const Session cleared = synced(QStringLiteral("math"));
  const Session archived = synced(QStringLiteral("latin"));

  EditSessionSheet* sheet = editor(cleared);
  int finished = 0;
  QObject::connect(sheet, &EditSessionSheet::finished, [&] { ++finished; });
  for (const auto& [theme, name] : {std::pair{Brightness::light, "light"}, std::pair{Brightness::dark, "dark"}}) {
    applyTheme(*qApp, theme);
    png(sheet, QStringLiteral("editor_") + name);
  }
  // A tap on the selected chip clears the topic.
  TopicChip* math = nullptr;
  for (TopicChip* c : sheet->topicSelector()->chips())
    if (c->topic().id == QLatin1String("math")) math = c;
  ASSERT_TRUE(math);
  QTest::mouseClick(math, Qt::LeftButton);
  EXPECT_EQ(sheet->topicId(), std::nullopt);
  sheet->setEnd(at(2026, 6, 3, 17, 45));
  runSync(sheet->save());
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(stored(cleared.id)->topicId, std::nullopt);
  EXPECT_EQ(stored(cleared.id)->durationSeconds, 45 * 60);
  ASSERT_TRUE(waitUntil([&] { return serverRecord(cleared.id)["duration"] == 45 * 60; }));
  const devserver::Json topicField = serverRecord(cleared.id)["topic_id"];
  EXPECT_TRUE(topicField.is_null() || topicField == "");

  // The archived topic has no chip; untouched, it stays.
  EditSessionSheet* second = editor(archived);
  EXPECT_EQ(second->topicId(), QStringLiteral("latin"));
  second->setEnd(at(2026, 6, 3, 17, 40));
  runSync(second->save());
  EXPECT_EQ(stored(archived.id)->topicId, QStringLiteral("latin"));
  ASSERT_TRUE(waitUntil([&] { return serverRecord(archived.id)["duration"] == 40 * 60; }));
  EXPECT_EQ(serverRecord(archived.id)["topic_id"], "latin");
}

TEST_F(SessionEditorTest, DeleteNamesTheStoredDurationAndAsksFirst) {
  const Session s = synced(std::nullopt);
  EditSessionSheet* sheet = editor(s);
  int finished = 0;
  QObject::connect(sheet, &EditSessionSheet::finished, [&] { ++finished; });
  sheet->setEnd(at(2026, 6, 3, 18, 30));  // edited, not saved

  answer = false;
  runSync(sheet->remove());
  EXPECT_EQ(confirmText, QStringLiteral("Delete this session? | Study, 30m"));
  EXPECT_TRUE(stored(s.id));
  EXPECT_EQ(finished, 0);

  answer = true;
  runSync(sheet->remove());
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(stored(s.id));
  EXPECT_TRUE(waitUntil([&] { return serverRecord(s.id).is_null(); }));
}

TEST_F(SessionEditorTest, ASessionDeletedMeanwhileIsNotWrittenBack) {
  const Session s = save(at(2026, 6, 3, 17), at(2026, 6, 3, 17, 30));
  EditSessionSheet* sheet = editor(s);
  int finished = 0;
  QObject::connect(sheet, &EditSessionSheet::finished, [&] { ++finished; });
  runSync(sessions->deleteSession(s.id));
  runSync(sheet->save());
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(sessions->getAll().empty());

  // An id that is no longer stored opens nothing.
  EXPECT_EQ(openSessionEditor(&window, container.get(), s.id), nullptr);
}

// Sessions whose local writes fail; reads come from the stored ones.
struct FailingWrites : SessionRepository {
  explicit FailingWrites(std::shared_ptr<SessionRepository> real) : real(std::move(real)) {}
  std::vector<Session> getAll() const override { return real->getAll(); }
  Task<Session> saveSession(bool, qint64, SaveSessionOptions) override { throw std::runtime_error("disk full"); }
  Task<> updateSession(QString, qint64, QDateTime, std::optional<QString>, bool) override {
    throw std::runtime_error("disk full");
  }
  Task<> deleteSession(QString) override { throw std::runtime_error("disk full"); }
  Task<> saveRecord(Session) override { co_return; }
  Task<> clearAll() override { co_return; }
  void syncPending() override {}
  Task<> pushLocationUpdate(Session) override { co_return; }
  Task<> tagSessionLocationIfEmpty(QString, CapturedPosition) override { co_return; }
  int todayStudySeconds(int) const override { return 0; }
  qint64 todayHardStudySeconds(int) const override { return 0; }
  Task<> upsertSoftSessionForToday(qint64, int) override { co_return; }
  Task<> replaceSoftSessionsForToday(std::vector<SoftSpan>) override { co_return; }
  std::shared_ptr<SessionRepository> real;
};

TEST_F(SessionEditorTest, AFailedWriteKeepsTheSheetOpen) {
  const Session s = save(at(2026, 6, 3, 17), at(2026, 6, 3, 17, 30));
  ProviderContainer failing({sessionRepositoryProvider.overrideWithValue(std::make_shared<FailingWrites>(sessions)),
                             topicRepositoryProvider.overrideWithValue(std::make_shared<TopicRepository>(nullptr, store))});
  auto* sheet = new EditSessionSheet(s, &failing, &window);
  int finished = 0;
  QObject::connect(sheet, &EditSessionSheet::finished, [&] { ++finished; });
  LogCapture logs;
  runSync(sheet->save());
  answer = true;
  runSync(sheet->remove());
  EXPECT_EQ(finished, 0);
  EXPECT_TRUE(sheet->saveButton()->isEnabled());
  EXPECT_TRUE(logs.contains("[timeline] session save failed"));
  EXPECT_TRUE(logs.contains("[timeline] session delete failed"));
  EXPECT_TRUE(stored(s.id));
  delete sheet;
}

TEST_F(SessionEditorTest, RefreshInvalidatesTheProgressThenTheTimelines) {
  QStringList order;
  ProviderContainer c({
      studyProgressProvider.overrideWith([&](Ref&) -> Task<CategoryProgress> {
        order << "study";
        co_return CategoryProgress::untracked(TrackingCategory::study);
      }),
      sportProgressProvider.overrideWith([&](Ref&) -> Task<CategoryProgress> {
        order << "sport";
        co_return CategoryProgress::untracked(TrackingCategory::sport);
      }),
      sleepProgressProvider.overrideWith([&](Ref&) -> Task<CategoryProgress> {
        order << "sleep";
        co_return CategoryProgress::untracked(TrackingCategory::sleep);
      }),
      screenTimeProgressProvider.overrideWith([&](Ref&) -> Task<CategoryProgress> {
        order << "screenTime";
        co_return CategoryProgress::untracked(TrackingCategory::screenTime);
      }),
      todayTimelineProvider.overrideWith([&](Ref&) -> Task<std::vector<TimelineEntry>> {
        order << "today";
        co_return std::vector<TimelineEntry>{};
      }),
      weekTimelineProvider.overrideWith([&](Ref&) -> Task<EntryColumns> {
        order << "week";
        co_return EntryColumns{};
      }),
  });
  std::vector<Subscription> keep;
  keep.push_back(c.listen(studyProgressProvider, [](const auto&) {}));
  keep.push_back(c.listen(sportProgressProvider, [](const auto&) {}));
  keep.push_back(c.listen(sleepProgressProvider, [](const auto&) {}));
  keep.push_back(c.listen(screenTimeProgressProvider, [](const auto&) {}));
  keep.push_back(c.listen(todayTimelineProvider, [](const auto&) {}));
  keep.push_back(c.listen(weekTimelineProvider, [](const auto&) {}));
  QApplication::processEvents();
  order.clear();
  refreshSessionViews(c);
  QApplication::processEvents();
  EXPECT_EQ(order, (QStringList{"study", "sport", "sleep", "screenTime", "today", "week"}));
}

}  // namespace
}  // namespace pm::test
