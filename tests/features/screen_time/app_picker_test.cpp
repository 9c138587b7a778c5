#include "core/di/provider_container.h"
#include "core/store/box_store.h"
#include "core/store/settings_keys.h"
#include "core/theme/app_theme.h"
#include "features/screen_time/application/blocking_notifier.h"
#include "features/screen_time/data/screen_time_repository.h"
#include "features/screen_time/presentation/app_picker_screen.h"
#include "platform/method_channel.h"
#include "platform/screen_time_channel.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace pm::test {
namespace {

class AppPickerTest : public ::testing::Test {
 protected:
  AppPickerTest() {
    store.init(dir.path());
    store::setAppStore(&store);
    runSync(ScreenTimeRepository::init());
    container = std::make_unique<ProviderContainer>();
  }
  ~AppPickerTest() override {
    applyTheme(*qApp, Brightness::light);
    container.reset();
    store.closeAll();
    store::setAppStore(nullptr);
  }
  QTemporaryDir dir;
  store::BoxStore store;
  std::unique_ptr<ProviderContainer> container;
};

TEST_F(AppPickerTest, PickingSavesTheSelectionAndClosesWithoutAPicker) {
  EXPECT_FALSE(container->read(blockingProvider).selectionSaved);
  AppPickerScreen screen(container.get());
  screen.resize(420, 640);
  screen.show();
  EXPECT_FALSE(screen.showsSelected());
  QSignalSpy closed(&screen, &AppPickerScreen::closeRequested);
  QTest::mouseClick(screen.pickButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
  EXPECT_TRUE(container->read(blockingProvider).selectionSaved);
  EXPECT_TRUE(store::settingsBool(*store::settingsBox(), settings_keys::selectionSaved));
  ASSERT_TRUE(waitUntil([&] { return screen.showsSelected(); }));
  EXPECT_TRUE(screen.pickButton()->isEnabled());

  // A new run reads the saved flag.
  ProviderContainer fresh;
  EXPECT_TRUE(fresh.read(blockingProvider).selectionSaved);
}

TEST_F(AppPickerTest, BlockingCompletesAtOnceWhateverItIsGiven) {
  for (qint64 until : {qint64(0), qint64(-5), qint64(1'767'225'600)}) runSync(ScreenTimeChannel::startBlocking(until));
  MethodChannel::setHandler(kScreenTimeChannel, [](const QString&, const QVariant&) -> Task<QVariant> {
    throw ChannelError(QStringLiteral("failed"), QStringLiteral("no"));
  });
  runSync(ScreenTimeChannel::startBlocking(1));  // a failing host is let go
  MethodChannel::setHandler(kScreenTimeChannel, {});
}

TEST_F(AppPickerTest, SaysThatThisDesktopBlocksNothing) {
  AppPickerScreen screen(container.get());
  QStringList texts;
  for (const QLabel* label : screen.findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Blocking distracting apps is not available on this desktop.")))
      << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(texts.contains(QStringLiteral("Select which apps to block during focus sessions.")));
}

TEST_F(AppPickerTest, RendersInBothThemes) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    applyTheme(*qApp, b);
    AppPickerScreen screen(container.get());
    screen.resize(420, 640);
    screen.show();
    QApplication::processEvents();
    const QString out = QStringLiteral(PM_GALLERY_OUT);
    QDir().mkpath(out);
    EXPECT_TRUE(screen.grab().save(out + (b == Brightness::light ? "/app_picker_light.png" : "/app_picker_dark.png")));
  }
}

}  // namespace
}  // namespace pm::test
