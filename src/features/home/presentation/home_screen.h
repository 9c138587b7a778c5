#pragma once

#include "core/di/di.h"
#include "core/services/location_service.h"
#include "features/group/domain/group_records.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace pm {

class AppRouter;
class ColumnDivider;
class GroupListSection;
class ProviderWatcher;
class StudyStartButton;
class UserAvatar;
class WidgetRef;

// A small dialog of the home screen: a title, a message, an optional text field, and two buttons of
// which only the second answers yes.
class HomePromptDialog : public QDialog {
  Q_OBJECT
 public:
  struct Options {
    QString title;
    QString message;
    std::optional<QString> fieldHint;  // a field with this hint, focused
    QString cancelLabel;
    QString acceptLabel;
  };
  explicit HomePromptDialog(Options options, QWidget* parent = nullptr);

  QLabel* messageLabel() const { return _message; }
  QLineEdit* field() const { return _field; }
  QPushButton* acceptButton() const { return _accept; }
  QPushButton* cancelButton() const { return _cancel; }

 private:
  QLabel* _message;
  QLineEdit* _field = nullptr;
  QPushButton* _accept;
  QPushButton* _cancel;
};

// The dashboard at "/home": the app bar (my avatar, the focus-mode pill, settings), then the update
// banner, today's strip, the week's plan and my groups, with the study panel along the bottom. From
// 900 pixels of window width the groups move to a column of their own on the right, unless a timer
// runs: then there is one column, no app bar, and the back keys leave nothing. It asks about a study
// spot waiting for a name and handles a resolved group invitation.
class HomeScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTwoColumnMinWidth = 900;
  static constexpr int kSideColumnWidth = 320;
  static constexpr int kAppBarHeight = 64;
  static constexpr int kPanelRoom = 140;  // below the single column's list, for the closed panel

  enum class Layout { singleColumn, twoColumns };
  static Layout layoutFor(int windowWidth, bool timerRunning);

  explicit HomeScreen(AppRouter* router = nullptr, ProviderContainer* container = nullptr,
                      QWidget* parent = nullptr);
  ~HomeScreen() override;

  Layout currentLayout() const { return _layout; }
  bool showsAppBar() const;
  QWidget* appBar() const { return _appBar; }
  UserAvatar* avatar() const { return _avatar; }
  QToolButton* settingsButton() const { return _settings; }
  QScrollArea* mainList() const { return _list; }
  QScrollArea* sideList() const { return _side; }
  GroupListSection* groupList() const { return _groups; }
  StudyStartButton* panel() const { return _panel; }
  int buildCount() const;

  // Pull to refresh: the progress views, then the timelines, are recomputed; nothing is awaited.
  void refresh();

 Q_SIGNALS:
  // A prompt (study spot or invitation) was opened.
  void promptOpened(HomePromptDialog* dialog);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build(WidgetRef& ref);
  void arrange();
  int windowWidth() const;
  bool isBackInput(QEvent* event) const;
  void askLocationName(PendingLocationName spot);
  void handleInvite();
  HomePromptDialog* openPrompt(HomePromptDialog::Options options, std::function<void(bool, QString)> done);
  static Task<> joinTask(QPointer<AppRouter> router, ProviderContainer* container, Group group);
  static void openGroup(AppRouter* router, ProviderContainer* container, const QString& groupId);

  ProviderContainer* _container;
  QPointer<AppRouter> _router;
  QPointer<QWidget> _window;
  QWidget* _appBar;
  UserAvatar* _avatar;
  QToolButton* _settings;
  QWidget* _body;
  QWidget* _main;
  QScrollArea* _list;
  QVBoxLayout* _listColumn;
  QWidget* _panelSlot;
  ColumnDivider* _divider;
  QScrollArea* _side;
  QVBoxLayout* _sideColumn;
  GroupListSection* _groups;
  StudyStartButton* _panel;
  ProviderWatcher* _watcher;
  Layout _layout = Layout::singleColumn;
  bool _running = false;
  bool _arranged = false;
};

}  // namespace pm
