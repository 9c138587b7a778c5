// The add-topic sheet driven as a user would, and rendered in both themes to <build>/gallery.
#include "core/widgets/bottom_sheet.h"
#include "features/planning/application/topic_notifier.h"
#include "features/planning/presentation/add_topic_sheet.h"
#include "features/timer/application/timer_notifier.h"
#include "planning_screen_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace pm::test {
namespace {

class AddTopicSheetTest : public PlanningScreenTest {
 protected:
  ~AddTopicSheetTest() override { delete sheet; }

  AddTopicSheet* open() {
    sheet = openAddTopicSheet(&window, container.get());
    sheet->completeAnimation();
    QApplication::processEvents();
    return sheet->findChild<AddTopicSheet*>();
  }
  // Lets a closing sheet slide out and go.
  void settle() {
    QApplication::processEvents();
    if (sheet) sheet->completeAnimation();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::optional<QString> timerTopic() { return container->read(timerProvider).topicId; }

  QPointer<BottomSheet> sheet;
};

TEST_F(AddTopicSheetTest, ANameCreatesTheTopicInTheChosenColourGivesItToTheTimerAndCloses) {
  // Someone watches the topic list, as the study panel does.
  QList<QStringList> seen;
  auto watch = container->listen(topicProvider, [&](const QList<Topic>& list) {
    QStringList names;
    for (const Topic& t : list) names << t.name;
    seen << names;
  });
  AddTopicSheet* s = open();
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->nameField()->hasFocus());
  EXPECT_EQ(s->chosenColor(), 0xFF4CAF50u);
  ASSERT_EQ(s->swatches().size(), 8);
  QTest::mouseClick(s->swatches()[2], Qt::LeftButton);
  EXPECT_EQ(s->chosenColor(), 0xFFF44336u);
  QStringList ringed;
  for (TopicColorSwatch* w : s->swatches())
    if (w->isChecked()) ringed << QColor::fromRgba(w->color()).name();
  EXPECT_EQ(ringed, QStringList{QStringLiteral("#f44336")});

  QTest::keyClicks(s->nameField(), QStringLiteral("  Organic chemistry "));
  QTest::mouseClick(s->addButton(), Qt::LeftButton);
  settle();

  const QList<Topic> stored = topics->getAll();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].name, QStringLiteral("Organic chemistry"));
  EXPECT_EQ(stored[0].colorValue, 0xFFF44336);
  EXPECT_TRUE(stored[0].isActive);
  ASSERT_FALSE(seen.isEmpty());
  EXPECT_EQ(seen.back(), QStringList{QStringLiteral("Organic chemistry")});
  EXPECT_EQ(timerTopic(), stored[0].id);
  EXPECT_TRUE(sheet.isNull());
}

TEST_F(AddTopicSheetTest, ABlankNameLeavesTheSheetOpenAndCreatesNothing) {
  container->notifier(timerProvider).updateTopic(QStringLiteral("before"));
  AddTopicSheet* s = open();
  for (const QString& text : {QString(), QStringLiteral("   "), QStringLiteral(" \t ")}) {
    s->nameField()->setText(text);
    QTest::mouseClick(s->addButton(), Qt::LeftButton);
    QTest::keyClick(s->nameField(), Qt::Key_Return);
    settle();
    ASSERT_FALSE(sheet.isNull()) << text.toStdString();
    EXPECT_TRUE(s->addButton()->isEnabled());
  }
  EXPECT_TRUE(topics->getAll().isEmpty());
  EXPECT_EQ(timerTopic(), QStringLiteral("before"));
}

TEST_F(AddTopicSheetTest, ADismissedSheetCreatesNothing) {
  const std::function<void(BottomSheet*)> dismissals[] = {
      [](BottomSheet* b) { QTest::keyClick(b, Qt::Key_Escape); },
      [](BottomSheet* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10)); },  // the scrim
  };
  for (const auto& dismiss : dismissals) {
    AddTopicSheet* s = open();
    s->nameField()->setText(QStringLiteral("History"));
    bool dismissed = false;
    QObject::connect(sheet, &BottomSheet::dismissed, [&] { dismissed = true; });
    dismiss(sheet);
    settle();
    EXPECT_TRUE(dismissed);
    EXPECT_TRUE(sheet.isNull());
  }
  EXPECT_TRUE(topics->getAll().isEmpty());
  EXPECT_EQ(timerTopic(), std::nullopt);
}

TEST_F(AddTopicSheetTest, RendersInBothThemes) {
  for (const auto& [b, theme] : kThemes) {
    applyTheme(*qApp, b);
    AddTopicSheet* s = open();
    QTest::mouseClick(s->swatches()[4], Qt::LeftButton);
    QTest::keyClicks(s->nameField(), QStringLiteral("Linear algebra"));
    save(&window, QStringLiteral("add-topic-") + theme);
    sheet->finish();
    settle();
  }
  // On a narrow window the swatches wrap onto a second row.
  window.resize(300, 520);
  AddTopicSheet* s = open();
  EXPECT_GT(s->swatches().back()->y(), s->swatches().front()->y());
  QApplication::processEvents();
  TopicColorSwatch* last = s->swatches().back();
  EXPECT_GT(s->addButton()->geometry().top(), last->mapTo(s, QPoint(0, last->height())).y());
  save(&window, QStringLiteral("add-topic-narrow-") + kThemes[1].second);
}

}  // namespace
}  // namespace pm::test
