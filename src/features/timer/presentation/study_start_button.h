#pragma once

#include "core/domain/category_level.h"
#include "core/widgets/provider_watcher.h"
#include "features/planning/domain/topic.h"
#include "features/timer/presentation/floating_avatars.h"
#include "features/timer/presentation/study_panel_parts.h"

#include <QPointer>
#include <QSet>

#include <optional>

namespace pm {

class AppRouter;
class ClockAnimation;
class TopicSelector;

// The study panel at the bottom of its parent. Idle it is a short bar (today against the target, the
// planned work of the moment, who studies now, "Start"); while the timer runs it opens over the whole
// height of its parent (the people studying, the clock, the mood, the topics, today's total, "Stop").
// It keeps no session state: it reads and drives the one focus timer, so a run adopted from another
// device opens it too.
class StudyStartButton : public ConsumerWidget {
  Q_OBJECT
 public:
  static constexpr int kOpenMs = 450;
  static constexpr int kClosedHeight = 124;
  static constexpr int kCelebrationMin = 300;

  // Start goes to "/home" through the router when one is given.
  explicit StudyStartButton(AppRouter* router = nullptr, ProviderContainer* container = nullptr,
                            QWidget* parent = nullptr);
  ~StudyStartButton() override;

  // The Start/Stop action.
  void _onPressed();

  // The eased opening, 0 closed … 1 open.
  double openFraction() const;
  bool showsOpenLayout() const { return openFraction() >= 0.5; }
  // Jumps the opening to its end (snapshots).
  void completeAnimation();

  ActionButton* actionButton() const;
  MoodField* moodField() const { return _mood; }
  TopicSelector* topicSelector() const { return _topics; }
  LiveStats* liveStats() const;
  SessionClock* sessionClock() const { return _clock; }
  PlannedWorkPill* plannedWorkPill() const { return _planned; }
  StudyingRow* studyingRow() const { return _studyingRow; }
  CompactTopicPill* compactTopicPill() const { return _compactTopic; }
  FloatingAvatars* floatingAvatars() const { return _studyingNow; }

 Q_SIGNALS:
  // The dialogs it opened (tests and the gallery find them so).
  void celebrationOpened(QWidget* dialog);
  void levelUpOpened(QWidget* dialog);

 protected:
  void build(WidgetRef& ref) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int _todayCompletedSeconds();
  void _showCelebration(int elapsedSeconds, const std::optional<QString>& topicId, int todaySeconds);
  void _showLevelUp(const CategoryLevel& level);
  void _onMoodChanged(const QString& text);
  // What the avatar cloud shows, from the group services and the timer.
  FloatingAvatarsInputs studyingNowInputs(WidgetRef& ref, const std::vector<GroupMember>& studying,
                                          const std::optional<AppUser>& user,
                                          const std::optional<AppUser>& me, FocusMode mode, int today);
  // Deletes my study links whose other end is not in `present` (all of them when !onlyAbsent).
  void _pruneLinks(QSet<QString> present, bool onlyAbsent);
  void _showAddTopicSheet();
  void relayout();
  void applyOpening();

  ProviderContainer* _container;
  QPointer<AppRouter> _router;
  ClockAnimation* _ctrl;
  QWidget* _openLayer;
  QWidget* _barLayer;
  QWidget* _topGap;
  FloatingAvatars* _studyingNow;
  SessionClock* _clock;
  MoodField* _mood;
  TopicSelector* _topics;
  LiveStats* _openStats;
  ActionButton* _openAction;
  CompactTopicPill* _compactTopic;
  StudyingRow* _studyingRow;
  QWidget* _studyingStretch;
  PlannedWorkPill* _planned;
  LiveStats* _barStats;
  ActionButton* _barAction;

  std::optional<bool> _wasRunning;
  // The studying members and running flag the links were last pruned for.
  std::optional<std::pair<QSet<QString>, bool>> _prunedFor;
  std::optional<QString> _lastTimerMood;
  bool _settingMood = false;
  int _elapsed = 0;
  bool _running = false;
};

}  // namespace pm
