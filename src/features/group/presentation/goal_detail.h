#pragma once

#include "features/group/presentation/goal_detail_model.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace pm {

class ElidedLabel;

class ProgressDot;

// "Today" and "Week" on a tinted track; the current one is tinted in the accent.
class PeriodToggle : public QWidget {
  Q_OBJECT
 public:
  PeriodToggle(QColor accent, bool weekTotal, std::function<void(bool)> onChange, QWidget* parent = nullptr);
  QAbstractButton* todayButton() const { return _today; }
  QAbstractButton* weekButton() const { return _week; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QAbstractButton* _today;
  QAbstractButton* _week;
};

// One member's place in the ranking: rank, avatar, name, figure, bar and dot.
class LeaderboardRow : public QWidget {
  Q_OBJECT
 public:
  LeaderboardRow(const LeaderboardEntry& row, GroupRuleKind kind, int targetMinutes, QColor accent,
                 std::function<void()> onTap, QWidget* parent = nullptr);
  const LeaderboardEntry& row() const { return _row; }
  QString figureText() const;
  QString nameText() const;
  ProgressDot* dot() const { return _dot; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  LeaderboardEntry _row;
  std::function<void()> _onTap;
  ElidedLabel* _name;
  QLabel* _figure;
  ProgressDot* _dot;
};

// The selected goal's history dots, the period it shows (with the Today/Week toggle for daily goals) and
// the members ranked by their figure for that period. Tapping another member's row opens their profile.
class GoalDetail : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    GroupRuleKind kind = GroupRuleKind::focusPerDay;
    GroupRule goal;
    std::vector<MemberProgress> list;
    MemberStatusOf statusOf;
    std::optional<QString> me;
  };
  // openPath receives a member's profile path.
  GoalDetail(Inputs inputs, std::function<void(QString)> openPath, QWidget* parent = nullptr);

  GroupRuleKind kind() const { return _in.kind; }
  // New data for the same goal kind; the period chosen stays.
  void setInputs(Inputs inputs);
  const DetailPeriod& period() const { return _period; }
  void setWeekTotal(bool on);
  void selectBucket(int index);

  QString periodText() const;
  QList<LeaderboardRow*> rows() const;
  QList<QWidget*> historyDots() const { return _dots; }
  PeriodToggle* toggle() const { return _toggle; }
  // Jumps every dot and bar to its end (pictures).
  void finishAnimations();

 private:
  void rebuild();

  Inputs _in;
  std::function<void(QString)> _openPath;
  DetailPeriod _period;
  QVBoxLayout* _col;
  QWidget* _body = nullptr;
  QLabel* _periodLabel = nullptr;
  PeriodToggle* _toggle = nullptr;
  QList<QWidget*> _dots;
};

}  // namespace pm
