// The study screen driven as a user would: the day selection and the "Daily focus" drill stack, the
// sections' states, and its forms rendered in both themes to <build>/gallery.
#include "core/store/box_store.h"
#include "core/theme/app_theme.h"
#include "core/widgets/bar_column_chart.h"
#include "core/widgets/grow_in.h"
#include "core/widgets/info_overlay.h"
#include "core/widgets/line_chart.h"
#include "core/widgets/segmented_bar.h"
#include "features/home/application/home_notifier.h"
#include "features/home/data/category_settings_repository.h"
#include "features/home/presentation/category_detail_parts.h"
#include "features/planning/data/topic_repository.h"
#include "features/screen_time/data/app_category_repository.h"
#include "features/screen_time/presentation/app_category_parts.h"
#include "features/stats/presentation/study_category_detail.h"
#include "features/stats/presentation/study_screen_parts.h"
#include "features/timer/application/sessions_revision.h"
#include "features/timer/data/default_session_repository.h"
#include "features/timer/data/saved_location_repository.h"
#include "platform/method_channel.h"
#include "platform/usage_tracker_channel.h"
#include "support/test_env.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pm::test {
namespace {

QDateTime at(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

class StudyScreenTest : public ::testing::Test {
 protected:
  StudyScreenTest() {
    // Thursday 12 March 2026, 15:00.
    time.clock().setNow(at(2026, 3, 12, 15));
    store.init(dir.path());
    store.registerAdapter<Session>();
    store.registerAdapter<CategorySettings>();
    store.registerAdapter<Topic>();
    store.registerAdapter<SavedLocation>();
    store::setAppStore(&store);
    runSync(DefaultSessionRepository::init(store));
    runSync(CategorySettingsRepository::init(store));
    runSync(TopicRepository::init(store));
    runSync(SavedLocationRepository::init(store));
    sessions = DefaultSessionRepository::fromStore(nullptr, store);
    settings = std::make_shared<CategorySettingsRepository>(nullptr, store);
    makeContainer(nullptr);
    MethodChannel::setHandler(kUsageTrackerChannel, [](const QString&, const QVariant&) -> Task<QVariant> {
      co_return QVariant(QVariantList{});
    });
    window.resize(760, 900);
    window.setAutoFillBackground(true);
    window.show();
  }
  ~StudyScreenTest() override {
    delete screen;
    MethodChannel::setHandler(kUsageTrackerChannel, {});
    container.reset();
    drainBackgroundWrites();
    store.closeAll();
    store::setAppStore(nullptr);
    applyTheme(*qApp, Brightness::light);
  }

  // The screen's providers over the store; `apps` knows the detected applications (none: nothing known).
  void makeContainer(std::shared_ptr<AppCategoryRepository> apps) {
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        sessionRepositoryProvider.overrideWithValue(std::static_pointer_cast<SessionRepository>(sessions)),
        categorySettingsRepositoryProvider.overrideWithValue(settings),
        topicRepositoryProvider.overrideWithValue(std::make_shared<TopicRepository>(nullptr, store)),
        savedLocationRepositoryProvider.overrideWithValue(SavedLocationRepository::fromStore(nullptr, store)),
        appCategoryRepositoryProvider.overrideWithValue(std::move(apps)),
    });
  }
  void study(const QDateTime& start, const QDateTime& end, std::optional<QString> topic = std::nullopt,
             std::optional<QString> place = std::nullopt) {
    SaveSessionOptions o;
    o.completedAt = end;
    o.topicId = std::move(topic);
    runSync(sessions->saveSession(true, start.secsTo(end), o));
    if (place) {
      // Tagged with coordinates and the place, as the location capture leaves it.
      auto box = store.openedBox<Session>(QStringLiteral("sessions"));
      for (Session s : sessions->getAll())
        if (s.completedAt == end) {
          s.lat = 50.85;
          s.lon = 4.35;
          s.locationId = *place;
          box->put(s.id, s);
        }
    }
  }
  StudyCategoryDetail* open() {
    screen = new StudyCategoryDetail(nullptr, container.get(), &window);
    screen->setGeometry(window.rect());
    screen->show();
    settle();
    return screen;
  }
  void settle() {
    for (int i = 0; i < 4; ++i) {
      QApplication::processEvents();
      time.advance(Millis(200));  // loads, and the chart's 150 ms change
      for (GrowIn* g : window.findChildren<GrowIn*>()) g->complete();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  QString dailyTitle() { return screen->findChild<QLabel*>(QStringLiteral("dailyTitle"))->text(); }
  QWidget* find(const QString& name) { return screen->findChild<QWidget*>(name); }
  void save(const QString& name) {
    const QString out = QStringLiteral(PM_GALLERY_OUT);
    QDir().mkpath(out);
    ASSERT_TRUE(window.grab().save(out + QLatin1Char('/') + name + QStringLiteral(".png")));
  }
  void scrollTo(const QString& name) {
    auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("studyList"));
    if (QWidget* w = find(name)) scroll->ensureWidgetVisible(w, 0, 0);
    QApplication::processEvents();
  }

  VirtualTime time;
  QTemporaryDir dir;
  store::BoxStore store;
  std::shared_ptr<DefaultSessionRepository> sessions;
  std::shared_ptr<CategorySettingsRepository> settings;
  std::unique_ptr<ProviderContainer> container;
  QWidget window;
  QPointer<StudyCategoryDetail> screen;
};

TEST_F(StudyScreenTest, WithoutStudyTheSectionsSayEmptyAndTheChartKeepsItsAxes) {
  open();
  EXPECT_FALSE(find(QStringLiteral("focusSection")));
  EXPECT_FALSE(find(QStringLiteral("appsSection")));  // loaded and empty
  EXPECT_FALSE(find(QStringLiteral("placesSection")));
  QStringList texts;
  for (QLabel* l : screen->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("No study sessions in this period yet.")));
  EXPECT_TRUE(texts.contains(QStringLiteral("No study sessions in the last 30 days yet.")));
  ASSERT_TRUE(screen->accumulatedChart());
  EXPECT_TRUE(screen->accumulatedChart()->data().lines.isEmpty());
  EXPECT_EQ(settings->get().targetFor(TrackingCategory::study), 300);
  EXPECT_DOUBLE_EQ(screen->accumulatedChart()->data().maxY, 300 * 60 * 1.1);
  EXPECT_EQ(screen->accumulatedChart()->data().targetLabel, QStringLiteral("5h target"));
}

TEST_F(StudyScreenTest, SelectingYesterdayHighlightsItsLineAndDrillsToItsHours) {
  study(at(2026, 3, 11, 9), at(2026, 3, 11, 10));
  study(at(2026, 3, 12, 9), at(2026, 3, 12, 11));
  open();
  EXPECT_EQ(screen->viewStack().size(), 1u);
  EXPECT_FALSE(find(QStringLiteral("dailyBack")));
  const QString base = dailyTitle();
  // The selected day's line is drawn last, opaque and wide.
  auto lastLine = [&] { return screen->accumulatedChart()->data().lines.back(); };
  EXPECT_DOUBLE_EQ(lastLine().width, 2.5);
  EXPECT_EQ(lastLine().points.back().y(), 7200);

  // Yesterday's dot in the progress header.
  auto* header = screen->findChild<CategoryProgressHeader*>();
  ASSERT_TRUE(header);
  ASSERT_EQ(header->dotCount(), 7);
  QTest::mouseClick(header->dotsRow(), Qt::LeftButton, {}, header->dots()[5].cell.center());
  settle();
  EXPECT_EQ(screen->selectedDay(), 5);
  EXPECT_EQ(screen->selectionCounter(), 1);
  EXPECT_EQ(screen->findChild<CategoryProgressHeader*>()->selectedIndex(), 5);
  EXPECT_EQ(screen->anchorDay(), QDate(2026, 3, 11));
  EXPECT_EQ(lastLine().points.back().y(), 3600);
  EXPECT_TRUE(lastLine().fill);
  ASSERT_EQ(screen->viewStack().size(), 2u);
  EXPECT_EQ(screen->viewStack().back(), (StudyView{StudyGranularity::hour, QDate(2026, 3, 11)}));
  ASSERT_TRUE(find(QStringLiteral("dailyBack")));
  const QString yesterdayHours = dailyTitle();
  EXPECT_NE(yesterdayHours, base);

  QTest::mouseClick(static_cast<QToolButton*>(find(QStringLiteral("dailyBack"))), Qt::LeftButton);
  settle();
  EXPECT_EQ(screen->viewStack().size(), 1u);
  EXPECT_EQ(dailyTitle(), base);

  // Today's dot resets the selection and still shows today's hours.
  header = screen->findChild<CategoryProgressHeader*>();
  QTest::mouseClick(header->dotsRow(), Qt::LeftButton, {}, header->dots()[6].cell.center());
  settle();
  EXPECT_EQ(screen->selectedDay(), std::nullopt);
  ASSERT_EQ(screen->viewStack().size(), 2u);
  EXPECT_EQ(screen->viewStack().back(), (StudyView{StudyGranularity::hour, QDate(2026, 3, 12)}));
  EXPECT_EQ(lastLine().points.back().y(), 7200);
}

TEST_F(StudyScreenTest, TheAnchorDayStepsCalendarDatesAcrossTheClockChange) {
  // 01:30 on Monday 30 March 2026, before the cut-off hour: the logical day is still Sunday 29.
  time.clock().setNow(at(2026, 3, 30, 1, 30));
  open();
  EXPECT_EQ(screen->anchorDay(), QDate(2026, 3, 29));
  screen->selectHistoryDay(5);
  settle();
  EXPECT_EQ(screen->anchorDay(), QDate(2026, 3, 28));  // across the 23-hour day
  screen->selectHistoryDay(0);
  settle();
  EXPECT_EQ(screen->anchorDay(), QDate(2026, 3, 23));
  EXPECT_EQ(screen->viewStack().back(), (StudyView{StudyGranularity::hour, QDate(2026, 3, 23)}));
  EXPECT_EQ(screen->accumulatedWeek()[0].date, QDate(2026, 3, 23));
}

TEST_F(StudyScreenTest, ASegmentReplacesTheStackAndABarDrillsWithItsTarget) {
  study(at(2026, 3, 10, 9), at(2026, 3, 10, 10));
  open();
  screen->selectHistoryDay(3);
  settle();
  ASSERT_EQ(screen->viewStack().size(), 2u);
  QTest::mouseClick(static_cast<QPushButton*>(find(QStringLiteral("segment_Week"))), Qt::LeftButton);
  settle();
  ASSERT_EQ(screen->viewStack().size(), 1u);
  EXPECT_EQ(screen->viewStack().front().granularity, StudyGranularity::week);
  ASSERT_TRUE(screen->dailyChart());
  // The week view's target is seven daily targets.
  const QList<BarColumn> weeks = screen->dailyChart()->columns();
  ASSERT_FALSE(weeks.isEmpty());
  ASSERT_TRUE(weeks.back().onTap);
  weeks.back().onTap();
  settle();
  ASSERT_EQ(screen->viewStack().size(), 2u);
  EXPECT_EQ(screen->viewStack().back().granularity, StudyGranularity::day);
  const QList<BarColumn> days = screen->dailyChart()->columns();
  const auto studied =
      std::find_if(days.begin(), days.end(), [](const BarColumn& c) { return c.bubbleDetail != "No study"; });
  ASSERT_NE(studied, days.end());
  studied->onTap();
  settle();
  ASSERT_EQ(screen->viewStack().size(), 3u);
  EXPECT_EQ(screen->viewStack().back().granularity, StudyGranularity::hour);
  ASSERT_TRUE(screen->dailyChart());
  for (const BarColumn& c : screen->dailyChart()->columns()) EXPECT_FALSE(c.onTap);
  EXPECT_EQ(dailyFocusTarget(StudyGranularity::week, 120), 7 * 7200.0);
  EXPECT_EQ(dailyFocusTarget(StudyGranularity::day, 120), 7200.0);
  EXPECT_EQ(dailyFocusTarget(StudyGranularity::hour, 120), std::nullopt);
  EXPECT_EQ(dailyFocusTarget(StudyGranularity::day, 0), std::nullopt);
}

TEST_F(StudyScreenTest, HoveringTodaysLineShowsTodayAndTheShareOfTheTarget) {
  study(at(2026, 3, 12, 4), at(2026, 3, 12, 5));
  open();
  LineChart* chart = screen->accumulatedChart();
  scrollTo(QStringLiteral("accumulatedChart"));
  // At 06:00, three hours after the cut-off hour: the hour is done.
  const QRectF plot = lineChartPlot(QSizeF(chart->size()));
  // Five pixels past the line's end (05:00, minute 120) still touch it; far past it nothing does.
  const QPointF p(plot.left() + plot.width() * 120 / 1440 + 5, plot.center().y());
  EXPECT_TRUE(
      chart->tooltipAt(QPointF(plot.left() + plot.width() * 600 / 1440, plot.center().y())).isEmpty());
  QTest::mouseMove(chart, p.toPoint());
  EXPECT_EQ(chart->tooltipAt(p), (QStringList{"Today", "1h  20%"}));
}

TEST_F(StudyScreenTest, TilesPlacesAndTopicsAsStored) {
  auto topics = store.openedBox<Topic>(QStringLiteral("topics"));
  topics->put(QStringLiteral("t1"), Topic{QStringLiteral("t1"), QStringLiteral("Maths"), 0xFF2196F3, false});
  auto places = store.openedBox<SavedLocation>(QStringLiteral("saved_locations"));
  places->put(QStringLiteral("lib"),
              SavedLocation{QStringLiteral("lib"), QStringLiteral("Library"), 50.85, 4.35, true});
  places->put(QStringLiteral("cafe"),
              SavedLocation{QStringLiteral("cafe"), QStringLiteral("Café"), 50.85, 4.35, false});
  study(at(2026, 3, 12, 9), at(2026, 3, 12, 11), QStringLiteral("t1"), QStringLiteral("lib"));
  study(at(2026, 3, 11, 9), at(2026, 3, 11, 10), QStringLiteral("gone"), QStringLiteral("cafe"));
  study(at(2026, 3, 10, 9), at(2026, 3, 10, 9, 30), std::nullopt, QString());
  open();
  ASSERT_TRUE(find(QStringLiteral("focusSection")));
  EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("focusTile")).size(), 4);
  ASSERT_TRUE(find(QStringLiteral("bestDay")));
  QStringList rows;
  for (QWidget* row : find(QStringLiteral("placesSection"))->findChildren<QWidget*>(QStringLiteral("barRow")))
    rows << row->findChildren<QLabel*>().front()->accessibleName();
  EXPECT_EQ(rows, (QStringList{"Library", "Unnamed spot"}));
  screen->chooseSegment(StudyGranularity::day);
  settle();
  QStringList segments;
  for (const BarColumn& c : screen->dailyChart()->columns())
    for (const ChartSegment& s : c.segments) segments << s.label + QLatin1Char(' ') + s.color.name();
  // The archived topic keeps its name and colour; an unknown id is "Topic" in the study colour.
  EXPECT_EQ(segments, (QStringList{"Untagged #4caf50", "Topic #4caf50", "Maths #2196f3"}));
}

// The apps used while studying: a known one with its stored icon, a known one without (its letter tile),
// and an unknown one by its key without an icon.
TEST_F(StudyScreenTest, StudyAppsShowTheStoredIconOrALetterTile) {
  store.registerAdapter<AppCategory>();
  store.registerAdapter<AppSubcategory>();
  store.registerAdapter<RuleMatchType>();
  store.registerAdapter<AppCategoryRule>();
  store.registerAdapter<DetectedApp>();
  runSync(AppCategoryRepository::init(store));
  auto apps = std::make_shared<AppCategoryRepository>(nullptr, store);
  runSync(apps->recordApps({{QStringLiteral("Notebook"), QStringLiteral("app.notebook")},
                            {QStringLiteral("lexicon"), QStringLiteral("app.lexicon")}}));
  QImage art(64, 64, QImage::Format_ARGB32);
  art.fill(QColor(0x1e, 0x88, 0xe5));
  {
    QPainter p(&art);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(16, 16, 32, 32));
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  art.save(&buffer, "PNG");
  runSync(apps->setDetectedAppIcon(QStringLiteral("app.notebook"), png));
  makeContainer(apps);
  const auto secs = [](const QDateTime& t) { return double(t.toSecsSinceEpoch()); };
  MethodChannel::setHandler(
      kUsageTrackerChannel, [secs](const QString&, const QVariant& args) -> Task<QVariant> {
        QVariantList out;
        if (args.toMap().value(QStringLiteral("date")).toString() == QStringLiteral("2026-03-12")) {
          out << QVariant(QVariantList{QStringLiteral("app.notebook"), secs(at(2026, 3, 12, 9)),
                                       secs(at(2026, 3, 12, 10))});
          out << QVariant(QVariantList{QStringLiteral("app.lexicon"), secs(at(2026, 3, 12, 10)),
                                       secs(at(2026, 3, 12, 10, 40))});
          out << QVariant(QVariantList{QStringLiteral("app.other"), secs(at(2026, 3, 12, 10, 40)),
                                       secs(at(2026, 3, 12, 11))});
        }
        co_return out;
      });
  study(at(2026, 3, 12, 9), at(2026, 3, 12, 11));

  for (const auto& [b, theme] : {std::pair{Brightness::light, QStringLiteral("light")},
                                 std::pair{Brightness::dark, QStringLiteral("dark")}}) {
    applyTheme(*qApp, b);
    open();
    QWidget* section = find(QStringLiteral("appsSection"));
    ASSERT_TRUE(section);
    QStringList rows;
    for (QWidget* row : section->findChildren<QWidget*>(QStringLiteral("barRow"))) {
      const auto* icon = row->findChild<AppIconWidget*>();
      rows << row->findChildren<QLabel*>().front()->accessibleName() + QLatin1Char(' ') +
                  (!icon                ? QStringLiteral("-")
                   : icon->showsImage() ? QStringLiteral("image")
                                        : icon->letter());
      if (icon) {
        EXPECT_EQ(icon->size(), QSize(18, 18));
      }
    }
    EXPECT_EQ(rows, (QStringList{"Notebook image", "lexicon L", "app.other -"}));
    scrollTo(QStringLiteral("appsSection"));
    save(QStringLiteral("study-apps-") + theme);
    delete screen;
  }
}

TEST_F(StudyScreenTest, TurningStudyOffShowsTheEnableFormAndEnableTurnsItOn) {
  runSync(container->notifier(homeProvider).setStudyEnabled(false));
  open();
  EXPECT_TRUE(find(QStringLiteral("studyEnableCard")));
  EXPECT_FALSE(find(QStringLiteral("dailySection")));
  auto* enable = static_cast<QPushButton*>(find(QStringLiteral("enableStudy")));
  ASSERT_TRUE(enable);
  QTest::mouseClick(enable, Qt::LeftButton);
  settle();
  EXPECT_TRUE(settings->get().studyEnabled);
  EXPECT_TRUE(find(QStringLiteral("dailySection")));
}

TEST_F(StudyScreenTest, RendersInBothThemes) {
  for (const auto& [b, theme] : {std::pair{Brightness::light, QStringLiteral("light")},
                                 std::pair{Brightness::dark, QStringLiteral("dark")}}) {
    applyTheme(*qApp, b);
    runSync(container->notifier(homeProvider).setStudyEnabled(false));
    open();
    save(QStringLiteral("study-off-") + theme);
    delete screen;
    runSync(container->notifier(homeProvider).setStudyEnabled(true));
    open();
    save(QStringLiteral("study-empty-") + theme);
    delete screen;
  }
  auto topics = store.openedBox<Topic>(QStringLiteral("topics"));
  topics->put(QStringLiteral("t1"), Topic{QStringLiteral("t1"), QStringLiteral("Maths"), 0xFF2196F3, true});
  topics->put(QStringLiteral("t2"), Topic{QStringLiteral("t2"), QStringLiteral("Physics"), 0xFFFF9800, true});
  auto places = store.openedBox<SavedLocation>(QStringLiteral("saved_locations"));
  places->put(QStringLiteral("lib"),
              SavedLocation{QStringLiteral("lib"), QStringLiteral("Library"), 50.85, 4.35, true});
  for (int d = 0; d < 20; ++d) {
    const QDate day = QDate(2026, 3, 12).addDays(-d);
    study(QDateTime(day, QTime(8 + d % 3, 0)), QDateTime(day, QTime(9 + d % 3, 10)), QStringLiteral("t1"),
          d % 2 ? QStringLiteral("lib") : QString());
    study(QDateTime(day, QTime(14, 0)), QDateTime(day, QTime(14 + d % 4, 30)),
          d % 3 ? std::optional<QString>(QStringLiteral("t2")) : std::nullopt);
  }
  bumpSessionsRevision(*container);  // as the app's writers do
  for (const auto& [b, theme] : {std::pair{Brightness::light, QStringLiteral("light")},
                                 std::pair{Brightness::dark, QStringLiteral("dark")}}) {
    applyTheme(*qApp, b);
    open();
    save(QStringLiteral("study-full-") + theme);
    scrollTo(QStringLiteral("accumulatedChart"));
    save(QStringLiteral("study-full-lower-") + theme);
    screen->selectHistoryDay(4);
    settle();
    scrollTo(QStringLiteral("dailySection"));
    save(QStringLiteral("study-drilled-") + theme);
    window.resize(420, 900);
    screen->setGeometry(window.rect());
    settle();
    EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("focusTile")).size(), 4);
    // Two rows of tiles take more height: nothing below them overlaps.
    auto* legend = find(QStringLiteral("dailySection"))->findChild<ChartLegend*>();
    ASSERT_TRUE(legend);
    EXPECT_GE(legend->geometry().top(), screen->dailyChart()->geometry().bottom());
    save(QStringLiteral("study-narrow-") + theme);
    window.resize(760, 900);
    delete screen;
  }
}

}  // namespace
}  // namespace pm::test
