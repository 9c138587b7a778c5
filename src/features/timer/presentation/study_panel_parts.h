#pragma once

#include "core/constants/colors.h"
#include "core/domain/focus_mode.h"
#include "core/widgets/overflow_progress_bar.h"
#include "features/auth/domain/app_user.h"
#include "features/group/domain/group_member.h"
#include "features/home/domain/planned_work.h"
#include "features/planning/domain/topic.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace pm {

class ImageCache;
class ProviderContainer;

// The Inter face at a pixel size and weight.
QFont panelFont(double pixelSize, int weight = QFont::Normal, bool italic = false);

// Start (green) or Stop (red), icon before the label; always enabled.
class ActionButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr QRgb kStartColor = 0xFF4CAF50;
  static constexpr QRgb kStopColor = 0xFFF44336;

  explicit ActionButton(QWidget* parent = nullptr);
  void setRunning(bool running);
  bool isRunning() const { return _running; }
  QSize sizeHint() const override { return {160, 52}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _running = false;
};

// The session's elapsed time, centred, figures of equal width; grows with the panel's opening.
class SessionClock : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kClosedSize = 28;
  static constexpr double kOpenSize = 57;

  explicit SessionClock(QWidget* parent = nullptr);
  void setValues(int elapsedSeconds, double openFraction);
  QString text() const;
  double fontSize() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _elapsed = 0;
  double _t = 0;
};

// One line for the session's mood: centred, 200 wide, at most 60 characters; Enter leaves the field.
class MoodField : public QLineEdit {
  Q_OBJECT
 public:
  static constexpr int kMaxLength = 60;
  explicit MoodField(QWidget* parent = nullptr);
};

// Small avatars of the user and of the members studying now, then the user's mood in italics.
class StudyingRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRadius = 12;

  explicit StudyingRow(QWidget* parent = nullptr, ProviderContainer* container = nullptr);
  void setPeople(std::vector<GroupMember> members, std::optional<AppUser> user, std::optional<QString> mood);
  const std::vector<GroupMember>& members() const { return _members; }
  const std::optional<AppUser>& user() const { return _user; }
  QString moodText() const { return _mood.value_or(QString()); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<ImageCache> _images;
  std::vector<GroupMember> _members;
  std::optional<AppUser> _user;
  std::optional<QString> _mood;
};

// The running topic's name in white on its colour.
class CompactTopicPill : public QWidget {
  Q_OBJECT
 public:
  explicit CompactTopicPill(QWidget* parent = nullptr);
  void setTopic(std::optional<Topic> topic);
  const std::optional<Topic>& topic() const { return _topic; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<Topic> _topic;
};

// The panel's 8-high bar of a fraction of the target.
class ProgressBar : public OverflowProgressBar {
  Q_OBJECT
 public:
  ProgressBar(double fraction, QColor color, QWidget* parent = nullptr)
      : OverflowProgressBar(fraction, color, 8, parent) {}
};

// "done / target" in hours and minutes, done in semi-bold.
class TodayTotal : public QWidget {
  Q_OBJECT
 public:
  explicit TodayTotal(QWidget* parent = nullptr);
  void setValues(int doneSeconds, int targetSeconds);
  QString text() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _done;
  QString _target;
};

// Today's study with the running session against the target, and its bar in the accent.
class LiveStats : public QWidget {
  Q_OBJECT
 public:
  explicit LiveStats(bool open, QWidget* parent = nullptr);
  // running: the elapsed seconds count into today's total.
  void setValues(bool running, int todaySeconds, int elapsedSeconds, int targetSeconds, QColor accent);
  int doneSeconds() const { return _done; }
  double fraction() const;
  QString doneText() const;
  QString targetText() const;
  ProgressBar* bar() const { return _bar; }

 private:
  bool _open;
  int _done = 0;
  int _target = 0;
  QLabel* _doneLabel = nullptr;
  QLabel* _targetLabel = nullptr;
  TodayTotal* _total = nullptr;
  ProgressBar* _bar;
};

// The planned work of the moment: its colour dot, its label and, once started, the time left.
class PlannedWorkPill : public QWidget {
  Q_OBJECT
 public:
  explicit PlannedWorkPill(QWidget* parent = nullptr);
  // Hidden without work or once its end has passed.
  void setWork(const std::optional<PlannedWork>& work, const QDateTime& now);
  // The label, and once started two spaces, the whole minutes left and " work left"; empty when hidden.
  QString text() const { return _text; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _label;
  QString _rest;
  QString _text;
  QColor _color;
};

// What the pill says for work at a moment; empty when there is nothing to show.
QString plannedWorkText(const std::optional<PlannedWork>& work, const QDateTime& now);

}  // namespace pm
