// The login screen driven as a user would against the development server, and rendered in both
// themes to <build>/gallery.
#include "features/auth/presentation/login_screen.h"

#include "core/di/provider_container.h"
#include "core/services/pb_client.h"
#include "core/theme/app_theme.h"
#include "features/auth/data/auth_repository.h"
#include "support/backend_test.h"
#include "support/fake_browser.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pm::test {
namespace {

using namespace std::chrono_literals;

Task<> runOwned(std::function<Task<>()> body) { co_await body(); }

class LoginScreenTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    store::setAppStore(&store);
    pb = std::make_shared<PocketBase>(QString::fromStdString(server.baseUrl()));
    AuthPlatform platform;
    // The browser is held: the test decides when the user acts in it.
    platform.openUrl = [this](const QUrl& url) {
      opened << url;
      return browserWorks;
    };
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        pbClientProvider.overrideWithValue(pb), authPlatformProvider.overrideWithValue(platform)});
    window.resize(480, 800);
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    screen = new LoginScreen(container.get(), &window);
    layout->addWidget(screen);
    window.show();
  }
  void TearDown() override {
    delete screen;
    screen = nullptr;
    drainBackgroundWrites();
    container.reset();
    store::setAppStore(nullptr);
    BackendTest::TearDown();
    applyTheme(*qApp, Brightness::light);
  }

  // The user finishes the sign-in in the browser for the last opened address.
  void finishInBrowser() {
    auto browser = std::make_shared<FakeBrowser>(QStringLiteral("Ivy"), QStringLiteral("ivy@example.com"));
    const QUrl url = opened.last();
    auto open = [browser, url]() { return browser->open(url); };
    startDetached(runOwned(open));
  }

  void press() {
    screen->signInButton()->click();
    QApplication::processEvents();
  }

  void save(const QString& name) {
    const QString out = QStringLiteral(PM_GALLERY_OUT);
    QDir().mkpath(out);
    ASSERT_TRUE(window.grab().save(out + QLatin1Char('/') + name + QStringLiteral(".png")));
  }

  VirtualTime time;
  LogCapture logs;
  std::unique_ptr<ProviderContainer> container;
  QList<QUrl> opened;
  bool browserWorks = true;
  QWidget window;
  LoginScreen* screen = nullptr;
};

TEST_F(LoginScreenTest, TheWaitEndsAfterTwoMinutesButTheSignInGoesOn) {
  press();
  EXPECT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
  EXPECT_TRUE(screen->isBusy());
  EXPECT_FALSE(screen->signInButton()->isEnabled());
  EXPECT_TRUE(screen->errorText().isEmpty());
  press();  // disabled: no second flow
  EXPECT_EQ(opened.size(), 1);

  time.advance(LoginScreen::kSignInWait - 1s);
  EXPECT_TRUE(screen->isBusy());
  time.advance(1s);
  EXPECT_FALSE(screen->isBusy());
  EXPECT_TRUE(screen->signInButton()->isEnabled());
  EXPECT_EQ(screen->errorText(), QStringLiteral("Sign-in failed. Please try again."));
  EXPECT_TRUE(logs.contains(QStringLiteral("Sign-in error: ")));

  // The user finishes in the browser after all: the flow was still waiting and signs in.
  finishInBrowser();
  EXPECT_TRUE(waitUntil([&] { return pb->authStore().isValid(); }));
  EXPECT_EQ(pb->authStore().record().value("email", ""), "ivy@example.com");
  EXPECT_EQ(screen->errorText(), QStringLiteral("Sign-in failed. Please try again."));

  // A new press starts a fresh flow.
  pb->authStore().clear();
  press();
  EXPECT_TRUE(waitUntil([&] { return opened.size() == 2; }));
  EXPECT_TRUE(screen->errorText().isEmpty());
  finishInBrowser();
  EXPECT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
  EXPECT_TRUE(screen->errorText().isEmpty());
  EXPECT_TRUE(pb->authStore().isValid());
}

TEST_F(LoginScreenTest, AFailedSignInShowsTheErrorLine) {
  browserWorks = false;
  press();
  EXPECT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
  EXPECT_EQ(screen->errorText(), QStringLiteral("Sign-in failed. Please try again."));
  EXPECT_TRUE(logs.contains(QStringLiteral("Sign-in error: Could not open Google sign-in page")));
  EXPECT_FALSE(pb->authStore().isValid());
}

TEST_F(LoginScreenTest, AThemeChangeRecoloursTheShownScreen) {
  for (const Brightness b : {Brightness::light, Brightness::dark, Brightness::light}) {
    applyTheme(*qApp, b);
    QApplication::processEvents();
    const QImage logo = screen->findChild<QLabel*>(QStringLiteral("loginLogo"))->pixmap().toImage();
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.pixelColor(logo.width() / 2, logo.height() / 20).rgb(), themeColors().primary.rgb());
  }
}

TEST_F(LoginScreenTest, RendersInBothThemes) {
  const std::pair<Brightness, QString> themes[] = {{Brightness::light, QStringLiteral("light")},
                                                   {Brightness::dark, QStringLiteral("dark")}};
  for (const auto& [b, theme] : themes) {
    applyTheme(*qApp, b);
    delete screen;
    screen = new LoginScreen(container.get(), &window);
    window.layout()->addWidget(screen);
    QApplication::processEvents();
    // The logo mark comes from the assets, drawn in the theme's primary colour.
    const QImage logo = screen->findChild<QLabel*>(QStringLiteral("loginLogo"))->pixmap().toImage();
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.pixelColor(logo.width() / 2, logo.height() / 20).rgb(), themeColors().primary.rgb())
        << theme.toStdString();
    save(QStringLiteral("login-idle-") + theme);
    const qsizetype before = opened.size();
    press();
    EXPECT_TRUE(waitUntil([&] { return opened.size() > before; }));
    ASSERT_TRUE(screen->isBusy());
    time.advance(100ms);
    save(QStringLiteral("login-busy-") + theme);
    time.advance(LoginScreen::kSignInWait);
    ASSERT_FALSE(screen->errorText().isEmpty());
    QApplication::processEvents();
    save(QStringLiteral("login-error-") + theme);
    // Let the flow that outlived the wait end, so that no realtime stream stays open.
    finishInBrowser();
    EXPECT_TRUE(waitUntil([&] { return pb->authStore().isValid(); }));
    pb->authStore().clear();
  }
}

}  // namespace
}  // namespace pm::test
