#pragma once

#include "core/widgets/provider_watcher.h"
#include "features/group/domain/group_records.h"
#include "features/group/presentation/member_profile_model.h"

#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace pm {

class AppRouter;
class MemberAvatar;
class ProgressDot;

// One category's card: icon and label, the bar with its bubble, the summary and the recent buckets.
class ProfileBlockCard : public QFrame {
  Q_OBJECT
 public:
  explicit ProfileBlockCard(const ProfileBlock& block, QWidget* parent = nullptr);
  const ProfileBlock& block() const { return _block; }
  QList<ProgressDot*> historyDots() const { return _dots; }

 private:
  ProfileBlock _block;
  QList<ProgressDot*> _dots;
};

// The member's header (avatar, name, four dots) and the four cards, in one scrolling list.
class ProfileBody : public QWidget {
  Q_OBJECT
 public:
  ProfileBody(const MemberProgress& entry, const std::vector<GroupRule>& goals,
              std::optional<TrackingCategory> liveStatus, ProviderContainer* container,
              QWidget* parent = nullptr);
  QList<ProgressDot*> headerDots() const { return _dots; }
  QList<ProfileBlockCard*> cards() const { return _cards; }
  MemberAvatar* avatar() const { return _avatar; }

 private:
  MemberAvatar* _avatar = nullptr;
  QList<ProgressDot*> _dots;
  QList<ProfileBlockCard*> _cards;
};

// The failure of an admin action: the membership's facts and the error, selectable, with "Copy" and
// "Close".
class AdminErrorDialog : public QDialog {
  Q_OBJECT
 public:
  AdminErrorDialog(const QString& title, const QString& text, QWidget* parent = nullptr);
  QString text() const { return _text; }
  QPushButton* copyButton() const { return _copy; }

 private:
  QString _text;
  QPushButton* _copy;
};

// For an admin looking at another member: make or unmake admin, or remove them from the group.
class AdminActionsBar : public ConsumerWidget {
  Q_OBJECT
 public:
  AdminActionsBar(QString userId, AppRouter* router, ProviderContainer* container, QWidget* parent = nullptr);
  // The membership acted on, when the bar shows.
  const std::optional<GroupMember>& target() const { return _target; }
  bool offersActions() const { return _target.has_value(); }
  QPushButton* adminButton() const { return _admin; }
  QPushButton* removeButton() const { return _remove; }

  void setAdmin();
  void confirmRemove();
  // Without the question (tests of the removal itself).
  void remove();

 Q_SIGNALS:
  // The dialogs it opened (tests and the gallery find them so).
  void errorShown(AdminErrorDialog* dialog);
  void confirmationShown(QDialog* dialog);

 protected:
  void build(WidgetRef& ref) override;

 private:
  void showError(const QString& title, std::exception_ptr error, const GroupMember& membership);

  QString _userId;
  QPointer<AppRouter> _router;
  ProviderContainer* _container;
  std::optional<GroupMember> _target;
  QWidget* _row;
  QPushButton* _admin;
  QPushButton* _remove;
};

// The page of one member of the selected group (the route's group id is not used: the figures come
// from the selected group).
class MemberProfileScreen : public ConsumerWidget {
  Q_OBJECT
 public:
  explicit MemberProfileScreen(QString userId, AppRouter* router = nullptr,
                               ProviderContainer* container = nullptr, QWidget* parent = nullptr);
  const QString& userId() const { return _userId; }
  ProfileBody* body() const { return _body; }
  AdminActionsBar* adminBar() const { return _adminBar; }

 protected:
  void build(WidgetRef& ref) override;

 private:
  enum class Shown { none, loading, error, missing, body };
  void showOnly(QWidget* content, Shown shown);

  QString _userId;
  QPointer<AppRouter> _router;
  ProviderContainer* _container;
  QVBoxLayout* _content;
  QWidget* _current = nullptr;
  Shown _shown = Shown::none;
  ProfileBody* _body = nullptr;
  AdminActionsBar* _adminBar;
  // What the body was built from; an equal rebuild keeps it (and its dots' growth).
  std::optional<std::tuple<MemberProgress, std::vector<GroupRule>, std::optional<TrackingCategory>>>
      _builtFrom;
};

}  // namespace pm
