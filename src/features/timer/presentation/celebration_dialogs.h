#pragma once

#include "core/async/clock.h"
#include "core/domain/category_level.h"
#include "features/timer/domain/celebration.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace pm {

class ClockAnimation;

// A dialog over the whole window: a dimmed barrier and a centred card, fading in over 300 ms. A click
// anywhere (card included), Escape, Enter or its button closes it; it deletes itself once closed.
class CelebrationOverlay : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kInMs = 300;

  void open();
  void dismiss();
  // The card's button, in this widget's coordinates.
  QRectF buttonRect() const { return _buttonRect; }
  // Milliseconds since the dialog was made, on the app clock.
  qint64 age() const;

 Q_SIGNALS:
  void closed();

 protected:
  CelebrationOverlay(QWidget* context, double barrierOpacity);
  ~CelebrationOverlay() override;
  double entrance() const;
  void paintBarrier(QPainter& p) const;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Steps the dialog's own state on every frame until `until` ms of age.
  void runFrames(qint64 until);
  virtual void frame() {}

  QRectF _buttonRect;
  qint64 _created;

 private:
  double _barrierOpacity;
  ClockAnimation* _in;
  std::unique_ptr<Timer> _frames;
  bool _closing = false;
};

// "Well done!": counts the session's time up and, with a daily target, flies particles from the time
// into a daily-goal bar that fills from today's total before the session to the total with it.
class CelebrationDialog : public CelebrationOverlay {
  Q_OBJECT
 public:
  static constexpr int kShowMs = 2400;
  static constexpr int kFlightMs = 2200;
  static constexpr int kFlightStartMs = 470;
  static constexpr int kSecondMeasureMs = 1650;
  static constexpr int kAutoCloseMs = 5200;

  CelebrationDialog(QWidget* context, int seconds, std::optional<QString> topicName,
                    std::optional<QColor> topicColor, std::optional<double> before,
                    std::optional<double> after, int targetSeconds);

  bool hasGoal() const { return _fractions.has_value(); }
  bool goalIsReached() const { return goalReached(_fractions); }
  // What is on the card now.
  QString timeText() const;
  QString topicLine() const;
  double fill() const;
  QString shownGoalText() const;  // "15m / 1h"
  bool badgeShown() const { return _badgeAt >= 0; }
  int particleCount() const { return celebrationParticleCount(_seconds); }
  // Particles drawn now (none before the measurement or without a goal).
  int particlesInFlight() const;
  QColor accent() const { return _accent; }
  double showValue() const;
  double flightValue() const;
  // The measured flight origin and target, in the card's coordinates.
  std::optional<QPointF> flightOrigin() const { return _origin; }
  std::optional<QRectF> flightTarget() const { return _target; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void frame() override;

 private:
  struct Layout;
  Layout layout() const;
  void measure();
  void paintGoalBar(QPainter& p, const QRectF& box) const;

  int _seconds;
  std::optional<QString> _topicName;
  QColor _accent;
  std::optional<GoalFractions> _fractions;
  int _targetSeconds;
  std::optional<QPointF> _origin;
  std::optional<QRectF> _target;
  int _lastMinutes = -1;
  qint64 _popAt = -1;    // age when the shown minutes last changed
  qint64 _badgeAt = -1;  // age when the badge latched
  std::unique_ptr<Timer> _measure1, _measure2, _autoClose;
};

// "Level up!": names the new study level over falling confetti.
class LevelUpDialog : public CelebrationOverlay {
  Q_OBJECT
 public:
  static constexpr int kConfettiMs = 2200;
  static constexpr int kAutoCloseMs = 3500;

  LevelUpDialog(QWidget* context, CategoryLevel level);
  const CategoryLevel& level() const { return _level; }
  QString levelLine() const;  // "Apprentice - Level 6"
  double confettiValue() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CategoryLevel _level;
  std::unique_ptr<Timer> _autoClose;
};

}  // namespace pm
