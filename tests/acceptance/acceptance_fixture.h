#pragma once

// The assembled app for the journeys: the host's shell and the app's own start-up, on folders, a
// keyring, a notification service and a development server of the journey's own, on virtual time.
#include "fake_wallet.h"
#include "host_shell.h"
#include "single_instance.h"

#include "core/store/box_store.h"

#include "core/async/task.h"
#include "dev_server.h"
#include "support/fake_browser.h"
#include "support/fake_notification_service.h"
#include "support/test_env.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class QAbstractButton;
class QMainWindow;

namespace pm {
class PocketBase;
}  // namespace pm

namespace pm::test {

// The system browser: an http address the app opens goes to a person who fills the sign-in page.
class BrowserStandIn : public QObject {
  Q_OBJECT
 public:
  // Who fills the next sign-in page.
  QString name = QStringLiteral("Ann");
  QString email = QStringLiteral("ann@example.com");
  int opened = 0;

 public Q_SLOTS:
  void openUrl(const QUrl& url);
};

class Journey : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // ---- the app, as the host starts and quits it ----
  // Starts the host and the app with these arguments (after the program's name) on this journey's
  // folders and waits until the app's interface is in the window.
  void startApp(const QStringList& arguments = {});
  // Quits: the app's interface and root scope go, the writes under way end, the host goes.
  void quitApp();
  // A second start of the program with these arguments: hands them to the running one.
  void startAgain(const QStringList& arguments);
  host::HostShell& shell() { return *_shell; }
  QMainWindow& window();

  // ---- waiting: replies arrive, frames end, virtual time moves a little at a time ----
  // The bound is real time: a loaded machine answers slowly, and virtual time waits for its answers.
  bool until(const std::function<bool()>& done, int boundMs = 60000);
  void settle(int rounds = 5);
  // Moves virtual time on in steps (tickers, debounces and retries fire on the way).
  void pass(Millis span, Millis step = Millis(1000));

  // ---- what a user sees and does ----
  // The visible widgets of the window (and of any other visible window) with this object name.
  QList<QWidget*> visibleAll(const QString& objectName, QWidget* within = nullptr) const;
  QWidget* visible(const QString& objectName, QWidget* within = nullptr) const;
  bool shows(const QString& objectName) const { return visible(objectName) != nullptr; }
  // Every text a visible label or button of `within` (default: the window) shows.
  QStringList visibleTexts(QWidget* within = nullptr) const;
  void click(QWidget* widget, QPoint at = QPoint(-1, -1));
  // Waits for the widget, then clicks it.
  void clickOn(const QString& objectName);
  void type(const QString& objectName, const QString& text);
  // The tray item as a desktop shows it: its tooltip and the first line of its menu.
  QString trayToolTip() const;
  QString trayStatusLine() const;
  // The panel's Start/Stop button.
  QAbstractButton* studyAction() const;

  // A new user's way in: the login screen, the browser stand-in, the onboarding's pages, home.
  void signInAsNewUser();
  // Through the onboarding on its proposed values, by each page's way on ("Get started", "Continue",
  // "Skip for now"), to home.
  void passOnboarding();
  // Signed in already: the browser again, then home.
  void signInAgain();

  // The records of a collection that belong to this user.
  std::vector<devserver::Json> recordsOf(const std::string& collection, const QString& userId) const;
  QString userIdOf(const QString& email) const;

  // Saves the window as acceptance-shots/<test name>.png under the build folder.
  void screenshot();
  // A week of the tracker's daily files (usage and segments) ending today, in the journey's data folder:
  // an editor, a browser tab and a window class no rule knows, a little every day.
  void writeTrackerWeek() const;

  VirtualTime time;
  LogCapture logs;
  std::unique_ptr<devserver::DevServer> server;
  FakeNotificationService notifications;
  BrowserStandIn browser;
  static FakeWallet* wallet;

 private:
  std::unique_ptr<QTemporaryDir> _home;
  std::unique_ptr<store::BoxStore> _store;
  std::unique_ptr<host::SingleInstance> _instance;
  std::unique_ptr<host::HostShell> _shell;
};

// Another device of the same person: the app's backend client and timer-state service, signed in
// through the same sign-in page.
class OtherDevice {
 public:
  explicit OtherDevice(const std::string& baseUrl);
  ~OtherDevice();
  Task<> signIn(QString name, QString email);
  std::shared_ptr<PocketBase> pb;
};

}  // namespace pm::test
