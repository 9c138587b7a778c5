// The study plan screen driven as a user would: the topic strip and its menu, the calendar's taps and
// the day sheet, and the screens rendered in both themes to <build>/gallery.
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/color_picker_dialog.h"
#include "core/widgets/scroll_time_picker.h"
#include "features/planning/application/planning_revision.h"
#include "features/planning/application/selected_plan_topic.h"
#include "features/planning/application/topic_notifier.h"
#include "features/planning/presentation/add_topic_sheet.h"
#include "features/planning/presentation/study_plan_screen.h"
#include "features/timer/presentation/topic_selector.h"
#include "planning_screen_fixture.h"
#ifdef PM_WITH_DEV_SERVER
#include "support/backend_test.h"
#endif

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <set>

namespace pm::test {
namespace {

constexpr quint32 kGreen = 0xFF4CAF50, kBlue = 0xFF2196F3;

// Keeps the sessions made from exams, once per dedup key as the real store does.
class ExamSessions : public MemorySessions {
 public:
  std::set<QString> keys;
  Task<Session> saveSession(bool, qint64, SaveSessionOptions options) override {
    if (options.dedupKey) keys.insert(*options.dedupKey);
    co_return Session{};
  }
};

class StudyPlanTest : public PlanningScreenTest {
 protected:
  StudyPlanTest() {
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        topicRepositoryProvider.overrideWithValue(topics),
        planningRepositoryProvider.overrideWithValue(plans),
        examRepositoryProvider.overrideWithValue(exams),
        categorySettingsRepositoryProvider.overrideWithValue(settings),
        sessionRepositoryProvider.overrideWithValue(
            std::static_pointer_cast<SessionRepository>(examSessions)),
        locationServiceProvider.overrideWithValue(std::shared_ptr<LocationService>()),
        authStateProvider.overrideWithValue(std::optional<AppUser>()),
    });
    // Tuesday 10 March 2026, 15:00.
    time.clock().setNow(QDateTime(QDate(2026, 3, 10), QTime(15, 0)));
    window.resize(520, 760);
  }
  ~StudyPlanTest() override { delete screen; }

  StudyPlanScreen* open() {
    screen = new StudyPlanScreen(nullptr, container.get(), &window);
    screen->setGeometry(window.rect());
    screen->show();
    settle();
    return screen;
  }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      for (BottomSheet* s : window.findChildren<BottomSheet*>()) s->completeAnimation();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  MonthCalendar* calendar() { return screen->body()->calendar(); }
  QList<TopicPill*> pills() { return screen->body()->picker()->pills(); }
  TopicPill* pill(const QString& label) {
    for (TopicPill* p : pills())
      if (p->text() == label) return p;
    return nullptr;
  }
  std::optional<QString> selected() { return container->read(selectedPlanTopicProvider); }
  QString dayPlans(const QString& key) {
    QStringList out;
    for (const PlannedHours& p : plans->getForDate(key))
      out << QString::number(p.period) + QLatin1Char(':') + p.topicId;
    out.sort();
    return out.join(QLatin1Char(' '));
  }
  // A click at a fraction of a day cell's height.
  void tapDay(QDate day, double fraction) {
    CalendarDayCell* cell = calendar()->cellOf(day);
    ASSERT_TRUE(cell);
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, int(fraction * cell->height())));
  }
  template <typename T = QDialog>
  T* dialog(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == name && w->isVisible()) return qobject_cast<T*>(w);
    return nullptr;
  }
  ExamSheet* openDaySheet(QDate day) {
    CalendarDayCell* cell = calendar()->cellOf(day);
    if (!cell) return nullptr;
    QTest::mouseClick(cell, Qt::RightButton, {}, QPoint(5, 5));  // the desktop's long press
    settle();
    return window.findChild<ExamSheet*>();
  }
  QPushButton* sheetButton(const QString& name) {
    return window.findChild<BottomSheet*>()->findChild<QPushButton*>(name);
  }

  std::shared_ptr<ExamSessions> examSessions = std::make_shared<ExamSessions>();
  QPointer<StudyPlanScreen> screen;
};

TEST_F(StudyPlanTest, TheStripSelectsAndTheChoiceOutlivesTheScreen) {
  topic(QStringLiteral("t1"), QStringLiteral("Maths"), kGreen);
  topic(QStringLiteral("t2"), QStringLiteral("Physics"), kBlue);
  topic(QStringLiteral("t3"), QStringLiteral("Latin"), kBlue, false);
  open();
  QStringList labels;
  for (TopicPill* p : pills()) labels << p->text();
  EXPECT_EQ(labels, (QStringList{"None", "Maths", "Physics", "Add"}));
  EXPECT_TRUE(pill(QStringLiteral("None"))->isSelectedPill());
  QTest::mouseClick(pill(QStringLiteral("Physics")), Qt::LeftButton);
  settle();
  EXPECT_EQ(selected(), QStringLiteral("t2"));
  QTest::mouseClick(pill(QStringLiteral("Physics")), Qt::LeftButton);  // tapping it again keeps it
  settle();
  EXPECT_EQ(selected(), QStringLiteral("t2"));
  EXPECT_TRUE(pill(QStringLiteral("Physics"))->isSelectedPill());

  delete screen;
  open();
  EXPECT_TRUE(pill(QStringLiteral("Physics"))->isSelectedPill());
  QTest::mouseClick(pill(QStringLiteral("None")), Qt::LeftButton);
  settle();
  EXPECT_EQ(selected(), std::nullopt);
  EXPECT_EQ(calendar()->titleLabel()->text(), QStringLiteral("March 2026"));
  EXPECT_EQ(calendar()->grid()->cells().size(), 31);

  // More topics than the strip holds: the wheel moves it sideways.
  for (int i = 0; i < 12; ++i) topic(QStringLiteral("x%1").arg(i), QStringLiteral("Topic number %1").arg(i), kGreen);
  container->invalidate(topicProvider);
  settle();
  TopicPicker* strip = screen->body()->picker();
  ASSERT_GT(strip->horizontalScrollBar()->maximum(), 0);
  QWheelEvent wheel(QPointF(20, 20), strip->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(strip->viewport(), &wheel);
  EXPECT_GT(strip->horizontalScrollBar()->value(), 0);
}

TEST_F(StudyPlanTest, TheTopicMenuRenamesRecoloursAndDeletes) {
  topic(QStringLiteral("t1"), QStringLiteral("Maths"), kGreen);
  topic(QStringLiteral("t2"), QStringLiteral("Physics"), kBlue);
  plan(QStringLiteral("p1"), QStringLiteral("2026-03-12"), QStringLiteral("t1"), 0);
  plan(QStringLiteral("p0"), QStringLiteral("2026-03-02"), QStringLiteral("t1"), 0);
  container->notifier(selectedPlanTopicProvider).setState(QStringLiteral("t1"));
  open();
  auto menu = [&](const QString& label, const QString& word) {
    QTest::mouseClick(pill(label), Qt::RightButton);
    settle();
    auto* button = window.findChild<QPushButton*>(QStringLiteral("menu_") + word);
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
  };

  // Rename: an empty name changes nothing, a name of spaces neither; a trimmed one does.
  menu(QStringLiteral("Maths"), QStringLiteral("rename"));
  auto* rename = dialog(QStringLiteral("renameTopicDialog"));
  ASSERT_TRUE(rename);
  auto* field = rename->findChild<QLineEdit*>(QStringLiteral("renameField"));
  EXPECT_EQ(field->text(), QStringLiteral("Maths"));
  field->setText(QStringLiteral("   "));
  QTest::mouseClick(rename->findChild<QPushButton*>(QStringLiteral("save")), Qt::LeftButton);
  settle();
  EXPECT_EQ(topics->getById(QStringLiteral("t1"))->name, QStringLiteral("Maths"));
  menu(QStringLiteral("Maths"), QStringLiteral("rename"));
  rename = dialog(QStringLiteral("renameTopicDialog"));
  ASSERT_TRUE(rename);
  rename->findChild<QLineEdit*>(QStringLiteral("renameField"))->setText(QStringLiteral("  Algebra "));
  QTest::mouseClick(rename->findChild<QPushButton*>(QStringLiteral("save")), Qt::LeftButton);
  settle();
  EXPECT_EQ(topics->getById(QStringLiteral("t1"))->name, QStringLiteral("Algebra"));
  ASSERT_TRUE(pill(QStringLiteral("Algebra")));

  // Change color: the colour dialog's choice is stored.
  menu(QStringLiteral("Algebra"), QStringLiteral("recolor"));
  auto* colors = dialog<ColorPickerDialog>(QStringLiteral(""));
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<ColorPickerDialog*>(w); d && d->isVisible()) colors = d;
  ASSERT_TRUE(colors);
  colors->setColor(QColor::fromRgba(0xFF9C27B0));
  QTest::mouseClick(colors->selectButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(topics->getById(QStringLiteral("t1"))->colorValue, 0xFF9C27B0);

  // Delete another topic: the selection stays. Cancel first: nothing happens.
  menu(QStringLiteral("Physics"), QStringLiteral("delete"));
  auto* confirm = dialog(QStringLiteral("deleteTopicDialog"));
  ASSERT_TRUE(confirm);
  QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
  settle();
  EXPECT_TRUE(topics->getById(QStringLiteral("t2"))->isActive);
  menu(QStringLiteral("Physics"), QStringLiteral("delete"));
  QTest::mouseClick(
      dialog(QStringLiteral("deleteTopicDialog"))->findChild<QPushButton*>(QStringLiteral("confirmDelete")),
      Qt::LeftButton);
  settle();
  EXPECT_FALSE(topics->getById(QStringLiteral("t2"))->isActive);
  EXPECT_EQ(selected(), QStringLiteral("t1"));

  // Delete the selected topic: the selection clears, its plans from today on go, earlier ones stay.
  menu(QStringLiteral("Algebra"), QStringLiteral("delete"));
  QTest::mouseClick(
      dialog(QStringLiteral("deleteTopicDialog"))->findChild<QPushButton*>(QStringLiteral("confirmDelete")),
      Qt::LeftButton);
  settle();
  EXPECT_EQ(selected(), std::nullopt);
  EXPECT_EQ(dayPlans(QStringLiteral("2026-03-12")), QString());
  EXPECT_EQ(dayPlans(QStringLiteral("2026-03-02")), QStringLiteral("0:t1"));
  QStringList labels;
  for (TopicPill* p : pills()) labels << p->text();
  EXPECT_EQ(labels, (QStringList{"None", "Add"}));
}

TEST_F(StudyPlanTest, TheNewTopicDialogCreatesAndSelectsOrNothingOnBlankOrCancel) {
  open();
  auto add = [&](const QString& name, const char* button, int swatch = -1) {
    QTest::mouseClick(pill(QStringLiteral("Add")), Qt::LeftButton);
    settle();
    QDialog* d = dialog(QStringLiteral("newTopicDialog"));
    ASSERT_TRUE(d);
    d->findChild<QLineEdit*>(QStringLiteral("newTopicName"))->setText(name);
    if (swatch >= 0) {
      auto swatches = d->findChildren<TopicColorSwatch*>(QStringLiteral("newTopicSwatch"));
      ASSERT_EQ(swatches.size(), 6);
      QTest::mouseClick(swatches[swatch], Qt::LeftButton);
      EXPECT_EQ(d->findChild<TopicColorSwatch*>(QStringLiteral("pickerSwatch"))->color(),
                swatches[swatch]->color());
    }
    QTest::mouseClick(d->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    settle();
  };
  add(QStringLiteral("   "), "addTopicConfirm");
  add(QStringLiteral("Biology"), "cancel");
  EXPECT_TRUE(topics->getAll().isEmpty());
  add(QStringLiteral(" <b>Chemistry</b> "), "addTopicConfirm", 1);
  const QList<Topic> all = topics->getAll();
  ASSERT_EQ(all.size(), 1);
  EXPECT_EQ(all[0].name, QStringLiteral("<b>Chemistry</b>"));  // plain text, kept as typed
  EXPECT_EQ(all[0].colorValue, kBlue);
  EXPECT_EQ(selected(), all[0].id);
  EXPECT_TRUE(pill(QStringLiteral("<b>Chemistry</b>"))->isSelectedPill());
}

TEST_F(StudyPlanTest, TapsPaintHalfDaysAndQuickTapsRunInOrder) {
  topic(QStringLiteral("t1"), QStringLiteral("Maths"), kGreen);
  topic(QStringLiteral("t2"), QStringLiteral("Physics"), kBlue);
  open();
  const int revision = container->read(planningRevisionProvider);
  // None selected: a tap on an empty day writes nothing and still bumps.
  tapDay(QDate(2026, 3, 11), 0.2);
  settle();
  EXPECT_EQ(dayPlans(QStringLiteral("2026-03-11")), QString());
  EXPECT_EQ(container->read(planningRevisionProvider), revision + 1);

  container->notifier(selectedPlanTopicProvider).setState(QStringLiteral("t1"));
  settle();
  // Two quick taps on an empty day end as if made one after the other: both halves, then the morning off.
  tapDay(QDate(2026, 3, 12), 0.9);
  tapDay(QDate(2026, 3, 12), 0.1);
  settle();
  EXPECT_FALSE(calendar()->tapsPending());
  EXPECT_EQ(dayPlans(QStringLiteral("2026-03-12")), QStringLiteral("1:t1"));
  // Another topic replaces a half-day; the same topic clears it.
  container->notifier(selectedPlanTopicProvider).setState(QStringLiteral("t2"));
  settle();
  tapDay(QDate(2026, 3, 12), 0.9);
  settle();
  EXPECT_EQ(dayPlans(QStringLiteral("2026-03-12")), QStringLiteral("1:t2"));
  tapDay(QDate(2026, 3, 12), 0.9);
  settle();
  EXPECT_EQ(dayPlans(QStringLiteral("2026-03-12")), QString());
  // Past days take taps too.
  tapDay(QDate(2026, 3, 2), 0.5);
  settle();
  EXPECT_EQ(dayPlans(QStringLiteral("2026-03-02")), QStringLiteral("0:t2 1:t2"));
  EXPECT_EQ(container->read(planningRevisionProvider), revision + 6);  // one bump per tap

  // The months move without limit.
  QTest::mouseClick(calendar()->findChild<QToolButton*>(QStringLiteral("previousMonth")), Qt::LeftButton);
  EXPECT_EQ(calendar()->titleLabel()->text(), QStringLiteral("February 2026"));
  EXPECT_EQ(calendar()->grid()->cells().size(), 28);
  for (int i = 0; i < 2; ++i)
    QTest::mouseClick(calendar()->findChild<QToolButton*>(QStringLiteral("previousMonth")), Qt::LeftButton);
  EXPECT_EQ(calendar()->titleLabel()->text(), QStringLiteral("December 2025"));
}

TEST_F(StudyPlanTest, AMiddayPickMovesTheSplit) {
  open();
  EXPECT_EQ(calendar()->middayButton()->text(), QStringLiteral("13:00"));
  QTest::mouseClick(calendar()->middayButton(), Qt::LeftButton);
  settle();
  auto* picker = window.findChild<ScrollTimePicker*>();
  ASSERT_TRUE(picker);
  picker->hourWheel()->setCurrentRow(12);
  QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(settings->get().planMiddayHour, 12);
  EXPECT_EQ(calendar()->middayButton()->text(), QStringLiteral("12:00"));
}

TEST_F(StudyPlanTest, TheDaySheetPlansHalfDaysAndAddsAndDeletesExams) {
  topic(QStringLiteral("t1"), QStringLiteral("Maths"), kGreen);
  topic(QStringLiteral("t2"), QStringLiteral("Physics"), kBlue);
  exam(QStringLiteral("ghost"), QStringLiteral("2026-03-09"), QStringLiteral("gone"), 600, 660);
  open();
  // A past day: the exam is already over and becomes a session at once.
  ExamSheet* sheet = openDaySheet(QDate(2026, 3, 9));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->examTopic(), QStringLiteral("t1"));
  auto titles = [&] {
    QStringList out;
    for (QWidget* w : sheet->findChildren<QWidget*>(QStringLiteral("examTitle"))) out << w->accessibleName();
    out.sort();  // exams starting together come in store order
    return out;
  };
  EXPECT_EQ(titles(), QStringList{QStringLiteral("Exam exam")});  // its topic is unknown

  auto morning = sheet->findChild<QWidget*>(QStringLiteral("morningRow"))->findChildren<TopicChip*>();
  ASSERT_EQ(morning.size(), 2);
  QTest::mouseClick(morning[1], Qt::LeftButton);
  settle();
  EXPECT_EQ(dayPlans(QStringLiteral("2026-03-09")), QStringLiteral("0:t2"));

  // Refused silently: an end before the start.
  sheet->setPicked(false, 500);
  QTest::mouseClick(sheetButton(QStringLiteral("addExam")), Qt::LeftButton);
  settle();
  EXPECT_EQ(exams->getForDate(QStringLiteral("2026-03-09")).size(), 1);
  // A start at 23:30 pushes the end to 24:30, which is added as is; twice gives two exams.
  sheet->setPicked(true, 1410);
  settle();
  EXPECT_EQ(sheetButton(QStringLiteral("examEnd"))->text(), QStringLiteral("24:30"));
  sheet->setPicked(true, 600);
  sheet->setPicked(false, 720);
  QTest::mouseClick(sheetButton(QStringLiteral("addExam")), Qt::LeftButton);
  settle();
  QTest::mouseClick(sheetButton(QStringLiteral("addExam")), Qt::LeftButton);
  settle();
  QList<ExamBlock> dayExams = exams->getForDate(QStringLiteral("2026-03-09"));
  ASSERT_EQ(dayExams.size(), 3);
  EXPECT_EQ(titles(), (QStringList{"Exam exam", "Maths exam", "Maths exam"}));
  EXPECT_EQ(examSessions->keys.size(), 3u);  // the two new exams and the unknown topic's

  // Deleting an exam keeps its session.
  auto deletes = sheet->findChildren<QToolButton*>(QStringLiteral("deleteExam"));
  ASSERT_EQ(deletes.size(), 3);
  QTest::mouseClick(deletes[1], Qt::LeftButton);
  settle();
  EXPECT_EQ(exams->getForDate(QStringLiteral("2026-03-09")).size(), 2);
  EXPECT_EQ(examSessions->keys.size(), 3u);
}

TEST_F(StudyPlanTest, WithoutTopicsTheDaySheetAsksForOne) {
  open();
  ExamSheet* sheet = openDaySheet(QDate(2026, 3, 20));
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(sheet->findChild<QWidget*>(QStringLiteral("morningRow")));
  bool asks = false;
  for (QLabel* l : sheet->findChildren<QLabel*>())
    asks = asks || l->text() == QLatin1String("Create a topic first to plan an exam.");
  EXPECT_TRUE(asks);
  EXPECT_FALSE(sheet->findChild<QPushButton*>(QStringLiteral("addExam")));
  for (const auto& [b, theme] : kThemes) {
    applyTheme(*qApp, b);
    delete screen;
    open();
    ASSERT_TRUE(openDaySheet(QDate(2026, 3, 20)));
    save(&window, QStringLiteral("study-plan-day-empty-") + theme);
    window.findChild<BottomSheet*>()->finish();
    settle();
  }
}

TEST_F(StudyPlanTest, AGridWithoutRoomLaysOutNoCell) {
  open();
  MonthGridView* grid = calendar()->grid();
  grid->setFixedSize(300, 0);
  QApplication::processEvents();
  for (CalendarDayCell* c : grid->cells()) EXPECT_FALSE(c->isVisible());
  grid->setFixedSize(300, 300);
  QApplication::processEvents();
  EXPECT_TRUE(grid->cells().front()->isVisible());
}

TEST_F(StudyPlanTest, RendersInBothThemes) {
  topic(QStringLiteral("t1"), QStringLiteral("Maths"), kGreen);
  topic(QStringLiteral("t2"), QStringLiteral("Physics"), kBlue);
  topic(QStringLiteral("t3"), QStringLiteral("A topic with a very long name that must be cut"), 0xFFFF9800);
  CategorySettings s;
  s.workWindows = QStringList{QStringLiteral("540-720"), QStringLiteral("840-1080")};
  runSync(settings->save(s));
  for (int d = 2; d <= 13; ++d) {
    const QString key = QStringLiteral("2026-03-%1").arg(d, 2, 10, QLatin1Char('0'));
    plan(QStringLiteral("m%1").arg(d), key, d % 3 == 0 ? QStringLiteral("t2") : QStringLiteral("t1"), 0);
    if (d % 2 == 0) plan(QStringLiteral("a%1").arg(d), key, QStringLiteral("t2"), 1);
  }
  exam(QStringLiteral("e1"), QStringLiteral("2026-03-12"), QStringLiteral("t1"), 600, 720);
  exam(QStringLiteral("e2"), QStringLiteral("2026-03-18"), QStringLiteral("t2"), 540, 660);
  container->notifier(selectedPlanTopicProvider).setState(QStringLiteral("t1"));
  for (const auto& [b, theme] : kThemes) {
    applyTheme(*qApp, b);
    open();
    save(&window, QStringLiteral("study-plan-") + theme);
    ASSERT_TRUE(openDaySheet(QDate(2026, 3, 12)));
    save(&window, QStringLiteral("study-plan-day-") + theme);
    window.findChild<BottomSheet*>()->finish();
    settle();
    QTest::mouseClick(pill(QStringLiteral("Maths")), Qt::RightButton);
    settle();
    save(&window, QStringLiteral("study-plan-topic-menu-") + theme);
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("menu_delete")), Qt::LeftButton);
    settle();
    QDialog* confirm = dialog(QStringLiteral("deleteTopicDialog"));
    ASSERT_TRUE(confirm);
    ASSERT_TRUE(confirm->grab().save(QStringLiteral(PM_GALLERY_OUT "/study-plan-delete-") + theme + ".png"));
    confirm->reject();
    settle();
    QTest::mouseClick(pill(QStringLiteral("Add")), Qt::LeftButton);
    settle();
    QDialog* add = dialog(QStringLiteral("newTopicDialog"));
    ASSERT_TRUE(add);
    ASSERT_TRUE(add->grab().save(QStringLiteral(PM_GALLERY_OUT "/study-plan-new-topic-") + theme + ".png"));
    add->reject();
    settle();
    delete screen;
  }
}

#ifdef PM_WITH_DEV_SERVER
// The same screen over repositories signed in to the development server.
class StudyPlanBackendTest : public StudyPlanTest, public TestBackend {
 protected:
  StudyPlanBackendTest() {
    started = startServer();
    if (!started) return;
    addUser("ann@example.com", "Ann");
    pb = signIn("ann@example.com");
    topics = std::make_shared<TopicRepository>(pb, store);
    plans = std::make_shared<PlanningRepository>(pb, store);
    exams = std::make_shared<ExamRepository>(pb, store);
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        topicRepositoryProvider.overrideWithValue(topics),
        planningRepositoryProvider.overrideWithValue(plans),
        examRepositoryProvider.overrideWithValue(exams),
        categorySettingsRepositoryProvider.overrideWithValue(settings),
        sessionRepositoryProvider.overrideWithValue(std::static_pointer_cast<SessionRepository>(examSessions)),
        locationServiceProvider.overrideWithValue(std::shared_ptr<LocationService>()),
        authStateProvider.overrideWithValue(std::optional<AppUser>()),
    });
  }
  ~StudyPlanBackendTest() override {
    delete screen;
    container.reset();
    if (started) endBackend();
  }
  bool started = false;
};

TEST_F(StudyPlanBackendTest, TopicsPlansAndExamsReachTheServer) {
  ASSERT_TRUE(started);
  open();
  QTest::mouseClick(pill(QStringLiteral("Add")), Qt::LeftButton);
  settle();
  QDialog* d = dialog(QStringLiteral("newTopicDialog"));
  ASSERT_TRUE(d);
  d->findChild<QLineEdit*>(QStringLiteral("newTopicName"))->setText(QStringLiteral("Maths \"A\" && 1"));
  QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("addTopicConfirm")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return selected().has_value();
  }));
  tapDay(QDate(2026, 3, 16), 0.2);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return !calendar()->tapsPending();
  }));
  ASSERT_TRUE(openDaySheet(QDate(2026, 3, 17)));
  QTest::mouseClick(sheetButton(QStringLiteral("addExam")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return server.records("topics").size() == 1 && server.records("planned_hours").size() == 2 &&
           server.records("exam_blocks").size() == 1;
  })) << "topics " << server.records("topics").size() << ", plans " << server.records("planned_hours").size()
      << ", exams " << server.records("exam_blocks").size();
  EXPECT_EQ(server.records("topics")[0]["name"], "Maths \"A\" && 1");
  for (const auto& r : server.records("planned_hours")) EXPECT_EQ(r["date_key"], "2026-03-16");
  EXPECT_EQ(server.records("exam_blocks")[0]["start_min"], 540);
  EXPECT_EQ(server.records("exam_blocks")[0]["end_min"], 660);
}
#endif

}  // namespace
}  // namespace pm::test
