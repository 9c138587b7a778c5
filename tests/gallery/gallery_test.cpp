// Renders the gallery offscreen, in both themes, to PNG files for review.
#include "gallery_page.h"

#include "core/widgets/bottom_sheet.h"
#include "core/widgets/donut_chart.h"
#include "core/widgets/level_chip.h"
#include "core/widgets/scroll_time_picker.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace pm;

namespace {

QString outDir() {
  const QString dir = QStringLiteral(PM_GALLERY_OUT);
  QDir().mkpath(dir);
  return dir;
}

QString themeName(Brightness b) { return b == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark"); }

void save(QWidget* w, const QString& name) {
  const QString path = outDir() + QLatin1Char('/') + name + QStringLiteral(".png");
  ASSERT_TRUE(w->grab().save(path)) << path.toStdString();
}

class Gallery : public ::testing::TestWithParam<Brightness> {
 protected:
  void SetUp() override { applyTheme(*qApp, GetParam()); }
  void TearDown() override { applyTheme(*qApp, Brightness::light); }
};

TEST_P(Gallery, RendersEveryComponent) {
  std::unique_ptr<QWidget> page(gallery::buildGalleryPage());
  page->resize(1400, page->sizeHint().height());
  page->show();
  QApplication::processEvents();
  gallery::settle(page.get());
  QApplication::processEvents();
  save(page.get(), QStringLiteral("gallery-") + themeName(GetParam()));
}

TEST_P(Gallery, RendersOpenBubblesAndDialog) {
  std::unique_ptr<QWidget> page(gallery::buildPopupsPage());
  page->resize(900, 760);
  page->show();
  QApplication::processEvents();
  gallery::settle(page.get());
  page->grab();  // paints once, so the donut has its arcs

  auto* donut = page->findChild<DonutChart*>();
  ASSERT_TRUE(donut);
  // A point on the outer ring, in the first child of the first segment.
  const QPointF local(100 + 80 * std::cos(-1.3), 100 + 80 * std::sin(-1.3));
  QMouseEvent move(QEvent::MouseMove, local, donut->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(donut, &move);
  EXPECT_TRUE(donut->bubble());
  auto* chip = page->findChild<LevelChip*>(QStringLiteral("pmGalleryChip"));
  ASSERT_TRUE(chip);
  chip->showBubble(false);
  EXPECT_TRUE(chip->isOpen());
  QApplication::processEvents();
  save(page.get(), QStringLiteral("popups-") + themeName(GetParam()));
}

TEST_P(Gallery, RendersThePickerSheet) {
  QWidget window;
  window.resize(460, 560);
  window.setAutoFillBackground(true);
  window.show();
  QApplication::processEvents();
  BottomSheet* sheet = openScrollTimePicker(&window, 95, {}, [](std::optional<int>) {});
  sheet->completeAnimation();
  QApplication::processEvents();
  save(&window, QStringLiteral("picker-duration-") + themeName(GetParam()));
  sheet->finish();
  QApplication::processEvents();

  BottomSheet* sheet2 = openScrollTimePicker(&window, 450, {ScrollTimePickerMode::timeOfDay, 23, 5}, [](std::optional<int>) {});
  sheet2->completeAnimation();
  QApplication::processEvents();
  save(&window, QStringLiteral("picker-time-") + themeName(GetParam()));
  sheet2->finish();
}

INSTANTIATE_TEST_SUITE_P(Themes, Gallery, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const auto& info) { return themeName(info.param).toStdString(); });

}  // namespace
