#pragma once

#include "core/async/task.h"
#include "core/di/di.h"

#include <QFrame>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace pm {

// Opens an address outside the app (browser, mail program); false when nothing opened it. Only the
// http, https and mailto schemes are handed on. Tests put a recorder here.
extern const Provider<std::function<bool(const QUrl&)>> externalLinkOpenerProvider;

// How the profile tile opens the edit-profile sheet (tests put a recorder here).
extern const Provider<std::function<void(QWidget* context)>> editProfileSheetHookProvider;

// A row of the settings list: a title, a subtitle and an optional trailing widget; a press runs onTap.
class SettingsTile : public QFrame {
  Q_OBJECT
 public:
  SettingsTile(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
  void setTrailing(QWidget* widget);
  void setSubtitle(const QString& text);
  void setTitle(const QString& text);
  void setDanger();  // title in the theme's error colour
  QLabel* title() const { return _title; }
  QLabel* subtitle() const { return _subtitle; }
  std::function<void()> onTap;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitHeight();
  QLabel* _title;
  QLabel* _subtitle;
  QWidget* _trailing = nullptr;
};

// The "/settings" screen: appearance, account, tracking, notifications, health, miscellaneous (download,
// feedback, data and account) and about.
class SettingsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsScreen(ProviderContainer* container = nullptr, QWidget* parent = nullptr);
  ~SettingsScreen() override;

  QString versionText() const { return _version; }

  // The flows, started by their entries; public so tests can await them.
  Task<> exportFlow();
  Task<> clearFlow();
  Task<> deletionFlow();
  Task<> feedbackFlow();
  Task<> dayRolloverFlow();
  void openNotificationsSheet();
  void openDataSheet();
  void openDownloadLink();

 private:
  void refresh();

  ProviderContainer* _container;
  QString _version;
  SettingsTile* _theme = nullptr;
  SettingsTile* _profile = nullptr;
  SettingsTile* _rollover = nullptr;
  QLabel* _rolloverHour = nullptr;
  SettingsTile* _about = nullptr;
  QWidget* _segments = nullptr;
  class SwitchButton* _healthSleep = nullptr;
  class SwitchButton* _healthWorkouts = nullptr;
  std::vector<Subscription> _subscriptions;
};

// Text of the day-rollover entry for an hour: "03:00".
QString cutoffHourText(int hour);

}  // namespace pm
