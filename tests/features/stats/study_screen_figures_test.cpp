// The study screen's figures as plain functions: the accumulated lines of the last seven days with
// their range, labels and tooltips, and the study time by place.
#include "features/stats/domain/accumulated_study.h"
#include "features/stats/domain/study_places.h"

#include <gtest/gtest.h>

namespace pm {
namespace {

QDateTime at(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

Session study(const QDateTime& start, const QDateTime& end, const QString& category = QStringLiteral("study")) {
  Session s;
  s.durationSeconds = start.secsTo(end);
  s.completedAt = end;
  s.category = category;
  return s;
}

AccumulatedWeek week(const std::vector<Session>& sessions, const QDateTime& now, int cutoff = 3) {
  return accumulatedStudy(StudySpans(sessions), cutoff, now);
}

QList<QPointF> pts(std::initializer_list<std::pair<double, double>> list) {
  QList<QPointF> out;
  for (const auto& [x, y] : list) out << QPointF(x, y);
  return out;
}

TEST(AccumulatedStudy, WithoutStudyThereAreNoLinesAndTheRangeFollowsTheTarget) {
  const AccumulatedWeek w = week({}, at(2026, 3, 12, 15));
  for (const AccumulatedDay& d : w) EXPECT_TRUE(d.points.isEmpty());
  EXPECT_EQ(w[6].date, QDate(2026, 3, 12));
  EXPECT_EQ(w[0].date, QDate(2026, 3, 6));
  EXPECT_DOUBLE_EQ(accumulatedYTop(w, 7200), 7920);
  EXPECT_DOUBLE_EQ(accumulatedYTop(w, 0), 3600);
}

TEST(AccumulatedStudy, LinesRiseAcrossSessionsAndStayFlatBetween) {
  const QDateTime now = at(2026, 3, 12, 15);
  const AccumulatedWeek w = week({study(at(2026, 3, 12, 9), at(2026, 3, 12, 10)),
                                  study(at(2026, 3, 12, 5), at(2026, 3, 12, 5, 30)),
                                  study(at(2026, 3, 12, 11), at(2026, 3, 12, 11, 45), QStringLiteral("sport")),
                                  study(at(2026, 3, 1, 9), at(2026, 3, 1, 10))},  // before the seven days
                                 now);
  EXPECT_EQ(w[6].points, pts({{0, 0}, {120, 0}, {150, 1800}, {360, 1800}, {420, 5400}}));
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(w[i].points.isEmpty());
  // The highest point beats a smaller target.
  EXPECT_DOUBLE_EQ(accumulatedYTop(w, 1800), 5400 * 1.1);
}

TEST(AccumulatedStudy, TwoToFourWithCutoffThreeEndsOneDayAndStartsTheNext) {
  const AccumulatedWeek w = week({study(at(2026, 3, 11, 2), at(2026, 3, 11, 4))}, at(2026, 3, 11, 20));
  EXPECT_EQ(w[5].date, QDate(2026, 3, 10));
  EXPECT_EQ(w[5].points, pts({{0, 0}, {1380, 0}, {1440, 3600}}));
  EXPECT_EQ(w[6].points, pts({{0, 0}, {0, 0}, {60, 3600}}));
}

TEST(AccumulatedStudy, DaysAcrossTheClockChangesStepCalendarDates) {
  // 29 March 2026 has 23 hours: 28 March runs from 03:00 to 03:00 the next day, 23 hours later.
  const AccumulatedWeek spring = week({study(at(2026, 3, 28, 23), at(2026, 3, 29, 4))}, at(2026, 3, 29, 12));
  EXPECT_EQ(spring[6].date, QDate(2026, 3, 29));
  EXPECT_EQ(spring[0].date, QDate(2026, 3, 23));
  EXPECT_EQ(spring[5].points, pts({{0, 0}, {1200, 0}, {1380, 10800}}));
  EXPECT_EQ(spring[6].points, pts({{0, 0}, {0, 0}, {60, 3600}}));
  // Before the cut-off hour the logical day is still the previous date.
  EXPECT_EQ(week({}, at(2026, 3, 29, 1))[6].date, QDate(2026, 3, 28));

  // 25 October 2026 has 25 hours: a point past minute 1,440 of 24 October is held at the axis's end.
  Session late;
  late.durationSeconds = 3600;
  late.completedAt = QDateTime::fromSecsSinceEpoch(QDateTime(QDate(2026, 10, 25), QTime(1, 30), Qt::UTC).toSecsSinceEpoch());
  const AccumulatedWeek autumn = week({late}, at(2026, 10, 25, 12));
  EXPECT_EQ(autumn[5].date, QDate(2026, 10, 24));
  EXPECT_EQ(autumn[5].points, pts({{0, 0}, {1410, 0}, {1440, 3600}}));
}

TEST(AccumulatedStudy, LabelsOpacityAndTooltip) {
  struct {
    double minute;
    int cutoff;
    const char* label;
  } bottom[] = {{0, 3, "3h"}, {180, 3, "6h"}, {1260, 3, "0h"}, {1440, 3, "3h"}, {0, 0, "0h"}, {540, 22, "7h"}};
  for (const auto& b : bottom) EXPECT_EQ(accumulatedXLabel(b.minute, b.cutoff), QLatin1String(b.label)) << b.minute;
  EXPECT_EQ(accumulatedYLabel(0), QString());
  EXPECT_EQ(accumulatedYLabel(59), QString());
  EXPECT_EQ(accumulatedYLabel(2640), QStringLiteral("44m"));
  EXPECT_EQ(accumulatedYLabel(7920), QStringLiteral("132m"));
  EXPECT_DOUBLE_EQ(accumulatedLineOpacity(0, false), 0.15);
  EXPECT_DOUBLE_EQ(accumulatedLineOpacity(6, false), 0.7);
  EXPECT_DOUBLE_EQ(accumulatedLineOpacity(3, true), 1.0);
  EXPECT_EQ(accumulatedTooltip(QDate(2026, 3, 12), true, 3599.6, 7200), (QStringList{"Today", "1h  50%"}));
  EXPECT_EQ(accumulatedTooltip(QDate(2026, 3, 8), false, 2700, 0), (QStringList{"8 Mar", "45m"}));
  EXPECT_EQ(accumulatedTooltip(QDate(2026, 3, 8), false, 5400, 3600), (QStringList{"8 Mar", "1h 30m  150%"}));
}

TEST(StudyPlaces, SumsByPlaceWithTheirRules) {
  auto session = [](const QString& place, qint64 seconds, bool coords = true, const char* category = "study") {
    Session s;
    s.durationSeconds = seconds;
    s.locationId = place;
    s.category = QString::fromLatin1(category);
    if (coords) {
      s.lat = 50.8;
      s.lon = 4.3;
    }
    return s;
  };
  const std::vector<Session> sessions{
      session(QStringLiteral("home"), 600),  session(QString(), 900),
      session(QStringLiteral("hidden"), 5000), session(QStringLiteral("gone"), 300),
      session(QStringLiteral("home"), 600),  session(QStringLiteral("home"), 10000, false),
      session(QStringLiteral("home"), 8000, true, "sport"),
  };
  const PlaceLookup lookup = [](const QString& id) -> std::optional<SavedLocation> {
    if (id == QLatin1String("home")) return SavedLocation{id, QStringLiteral("Home"), 50.8, 4.3, true};
    if (id == QLatin1String("hidden")) return SavedLocation{id, QStringLiteral("Hidden"), 50.8, 4.3, false};
    return std::nullopt;
  };
  EXPECT_EQ(studyPlaceSums(sessions, lookup),
            (QList<StudyPlaceSum>{{QStringLiteral("Home"), 1200}, {QStringLiteral("Unnamed spot"), 900},
                                  {QStringLiteral("Unknown place"), 300}}));
  EXPECT_TRUE(studyPlaceSums({session(QStringLiteral("hidden"), 60)}, lookup).isEmpty());
  EXPECT_DOUBLE_EQ(barFill(300, 1200, 1), 0.25);
  EXPECT_DOUBLE_EQ(barFill(0.5, 0.5, 1), 0);  // the largest under a second: empty
  EXPECT_DOUBLE_EQ(barFill(5, 0, 1e-9), 0);
}

}  // namespace
}  // namespace pm
