// The topic chips driven with the mouse: choose, clear, add, and how they follow what they are given.
#include "features/timer/presentation/topic_selector.h"
#include "support/test_env.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace pm::test {
namespace {

const QList<Topic> kTopics{{QStringLiteral("t1"), QStringLiteral("Maths"), 0xFF4CAF50, true},
                           {QStringLiteral("t2"), QStringLiteral("History of art"), 0xFF2196F3, true},
                           {QStringLiteral("t3"), QStringLiteral("Chemistry"), 0xFFF44336, true}};


TEST(TopicSelectorTest, ATapSelectsOrClearsAndNewAsksToAdd) {
  VirtualTime time;
  struct Case {
    std::optional<QString> selected;
    int chip;
    std::optional<QString> reported;
  };
  const Case cases[] = {
      {std::nullopt, 1, QStringLiteral("t2")},         // nothing chosen yet
      {QStringLiteral("t1"), 2, QStringLiteral("t3")},  // another chip
      {QStringLiteral("t3"), 2, std::nullopt},          // the selected chip clears
  };
  for (const Case& c : cases) {
    QList<std::optional<QString>> chosen;
    int adds = 0;
    TopicSelector selector(
        c.selected, kTopics, [&](std::optional<QString> id) { chosen << id; }, [&] { ++adds; });
    selector.resize(400, 100);
    selector.show();
    QTest::mouseClick(selector.chips()[c.chip], Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0], c.reported);
    // The selector shows what it is given, not what was tapped.
    EXPECT_EQ(selector.selectedTopicId(), c.selected);
    EXPECT_EQ(adds, 0);
    QTest::mouseClick(selector.addChip(), Qt::LeftButton);
    EXPECT_EQ(adds, 1);
    EXPECT_EQ(chosen.size(), 1);
  }
}

TEST(TopicSelectorTest, ChipsKeepTheGivenOrderWrapWithGapsAndFollowNewTopics) {
  VirtualTime time;
  TopicSelector selector(std::nullopt, kTopics, {}, {});
  selector.show();
  selector.resize(selector.sizeHint());
  const auto chips = selector.chips();
  ASSERT_EQ(chips.size(), 3);
  EXPECT_EQ(chips[0]->text(), QStringLiteral("Maths"));
  // One row when wide enough: each chip 8 to the right of the one before, "New" last.
  EXPECT_EQ(chips[1]->x(), chips[0]->geometry().right() + 1 + TopicSelector::kGap);
  EXPECT_EQ(selector.addChip()->x(), chips[2]->geometry().right() + 1 + TopicSelector::kGap);
  EXPECT_EQ(selector.heightForWidth(selector.sizeHint().width()), chips[0]->height());
  // Narrow: further rows, 8 below the one before.
  selector.resize(chips[0]->width() + 10, selector.heightForWidth(chips[0]->width() + 10));
  EXPECT_EQ(chips[1]->pos(), QPoint(0, chips[0]->height() + TopicSelector::kGap));
  EXPECT_GT(selector.heightForWidth(selector.width()), 3 * chips[0]->height());

  // A new list keeps the chips of unchanged topics and marks the new selection.
  QList<Topic> next = kTopics;
  next.removeAt(0);
  next << Topic{QStringLiteral("t4"), QStringLiteral("Physics"), 0xFF9C27B0, true};
  selector.setTopics(QStringLiteral("t4"), next);
  ASSERT_EQ(selector.chips().size(), 3);
  EXPECT_EQ(selector.chips()[0], chips[1]);
  EXPECT_EQ(selector.chips()[2]->text(), QStringLiteral("Physics"));
  QStringList selected;
  for (TopicChip* c : selector.chips())
    if (c->isSelectedChip()) selected << c->topic().id;
  EXPECT_EQ(selected, QStringList{QStringLiteral("t4")});
}

}  // namespace
}  // namespace pm::test
