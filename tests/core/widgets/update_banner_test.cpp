#include "core/widgets/update_banner.h"

#include "core/services/device_preferences.h"
#include "core/store/box_store.h"
#include "support/test_env.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace pm;

namespace {

class Banner : public ::testing::Test {
 protected:
  void SetUp() override {
    boxes.init(dir.path());
    store::setAppStore(&boxes);
  }
  void TearDown() override {
    windows.clear();
    containers.clear();
    UpdateBanner::setUrlOpener({});
    store::setAppStore(nullptr);
  }

  // A banner over a manifest that announces `update`, in a shown window.
  // Each in its own container and window; they live until the test ends (windows first).
  UpdateBanner* show(std::optional<UpdateInfo> update) {
    containers.push_back(std::make_unique<ProviderContainer>(
        std::vector<Override>{updateCheckProvider.overrideWithValue(std::move(update))}));
    windows.push_back(std::make_unique<QWidget>());
    window = windows.back().get();
    window->resize(600, 400);
    auto* banner = new UpdateBanner(window, containers.back().get());
    (new QVBoxLayout(window))->addWidget(banner);
    window->show();
    settle();
    return banner;
  }
  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  QString text(UpdateBanner& banner) {
    auto* panel = banner.findChild<QWidget*>(QStringLiteral("updatePanel"));
    if (!panel || panel->isHidden()) return QString();
    return banner.findChild<QLabel*>(QStringLiteral("updateText"))->text();
  }

  QTemporaryDir dir;
  store::BoxStore boxes;
  std::vector<std::unique_ptr<ProviderContainer>> containers;
  std::vector<std::unique_ptr<QWidget>> windows;
  QWidget* window = nullptr;
};

const QString kUrl = QStringLiteral("https://downloads.example.org/pellmoor.deb");

}  // namespace

TEST_F(Banner, ShowsTheVersionOrAGenericLineAndNothingWithoutAnUpdate) {
  auto none = show(std::nullopt);
  EXPECT_EQ(text(*none), QString());
  auto generic = show(UpdateInfo{{}, 42, kUrl});
  EXPECT_EQ(text(*generic), QStringLiteral("A new version is available"));
  auto named = show(UpdateInfo{QStringLiteral("1.5.0"), 42, kUrl});
  EXPECT_EQ(text(*named), QStringLiteral("Version 1.5.0 is available"));
}

TEST_F(Banner, DismissHidesThatBuildUntilAHigherOneIsAnnounced) {
  auto banner = show(UpdateInfo{{}, 42, kUrl});
  QTest::mouseClick(banner->findChild<QToolButton*>(QStringLiteral("dismissButton")), Qt::LeftButton);
  settle();
  EXPECT_EQ(text(*banner), QString());
  auto again = show(UpdateInfo{{}, 42, kUrl});
  EXPECT_EQ(text(*again), QString());
  auto higher = show(UpdateInfo{{}, 43, kUrl});
  EXPECT_EQ(text(*higher), QStringLiteral("A new version is available"));
}

TEST_F(Banner, ADownloadLinkThatCannotBeOpenedGivesASnackBarForFourSeconds) {
  test::VirtualTime time;
  QList<QUrl> opened;
  UpdateBanner::setUrlOpener([&opened](const QUrl& url) {
    opened << url;
    return false;
  });
  auto banner = show(UpdateInfo{{}, 42, kUrl});
  QTest::mouseClick(banner->findChild<QPushButton*>(QStringLiteral("downloadButton")), Qt::LeftButton);
  EXPECT_EQ(opened, QList<QUrl>{QUrl(kUrl)});
  auto* snack = window->findChild<QLabel*>(QStringLiteral("snackBar"));
  ASSERT_NE(snack, nullptr);
  EXPECT_EQ(snack->text(), QStringLiteral("Could not open the download link"));
  time.advance(Millis(3999));
  EXPECT_NE(window->findChild<QLabel*>(QStringLiteral("snackBar")), nullptr);
  time.advance(Millis(1));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("snackBar")), nullptr);
  EXPECT_FALSE(text(*banner).isEmpty());  // the banner stays
}
