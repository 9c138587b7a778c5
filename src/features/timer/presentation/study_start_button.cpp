#include "features/timer/presentation/study_start_button.h"

#include "core/async/clock.h"
#include "core/constants/route_paths.h"
#include "core/router/app_router.h"
#include "core/theme/app_theme.h"
#include "core/utils/larchwell_date_utils.h"
#include "core/widgets/bottom_sheet.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/group/application/group_providers.h"
#include "features/group/application/study_links.h"
#include "features/group/application/studying_group_members_provider.h"
#include "features/home/application/home_notifier.h"
#include "features/home/application/timeline_providers.h"
#include "features/home/data/category_settings_repository.h"
#include "features/planning/application/topic_notifier.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/presentation/add_topic_sheet.h"
#include "features/stats/application/stats_providers.h"
#include "features/timer/application/timer_notifier.h"
#include "features/timer/data/session_repository.h"
#include "features/timer/presentation/celebration_dialogs.h"
#include "features/timer/presentation/clock_animation.h"
#include "features/timer/presentation/topic_selector.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace pm {

namespace {

std::optional<Topic> activeTopic(const QList<Topic>& topics, const std::optional<QString>& id) {
  if (!id) return std::nullopt;
  for (const Topic& t : topics)
    if (t.id == *id) return t;
  return std::nullopt;
}

// Reads the study progress after a Stop and announces a level above the one last shown; the first check
// ever only records. The level is recorded even when the panel has gone.
Task<> checkStudyLevelUp(QPointer<StudyStartButton> panel, ProviderContainer* container,
                         std::function<void(CategoryLevel)> announce) {
  const auto settings = container->read(categorySettingsRepositoryProvider);
  const int lastSeen = settings->lastSeenLevel(QString(lastSeenLevelKey));
  const CategoryProgress progress = co_await container->future(studyProgressProvider);
  if (!progress.level) co_return;
  const int level = progress.level->level;
  settings->recordSeenLevel(QString(lastSeenLevelKey), level);
  if (levelRiseToAnnounce(lastSeen, level) && panel) announce(*progress.level);
}

}  // namespace

StudyStartButton::StudyStartButton(AppRouter* router, ProviderContainer* container, QWidget* parent)
    : ConsumerWidget(parent, container),
      _container(container ? container : &rootContainer()),
      _router(router),
      _ctrl(new ClockAnimation(Millis(kOpenMs), this)) {
  setObjectName(QStringLiteral("StudyStartButton"));
  setAttribute(Qt::WA_StyledBackground, false);

  // Open layout, top to bottom.
  _openLayer = new QWidget(this);
  auto* open = new QVBoxLayout(_openLayer);
  open->setContentsMargins(20, 0, 20, 20);
  open->setSpacing(14);
  _topGap = new QWidget(_openLayer);
  _topGap->setFixedHeight(14);
  open->addWidget(_topGap);
  _studyingNow = new FloatingAvatars(_openLayer, _container);
  _studyingNow->setOnToggleLink([this](const QString& userId) {
    startDetached([](std::shared_ptr<LinkActions> links, QString id) -> Task<> {
      co_await links->toggle(std::move(id));
    }(_container->read(linkActionsProvider), userId));
  });
  open->addWidget(_studyingNow, 1);
  _clock = new SessionClock(_openLayer);
  open->addWidget(_clock);
  _mood = new MoodField(_openLayer);
  open->addWidget(_mood, 0, Qt::AlignHCenter);
  _topics = new TopicSelector(
      std::nullopt, {},
      [this](std::optional<QString> id) { _container->notifier(timerProvider).updateTopic(std::move(id)); },
      [this] { _showAddTopicSheet(); }, _openLayer);
  open->addWidget(_topics);
  _openStats = new LiveStats(true, _openLayer);
  open->addWidget(_openStats);
  _openAction = new ActionButton(_openLayer);
  open->addWidget(_openAction);

  // Bar layout, two rows.
  _barLayer = new QWidget(this);
  auto* bar = new QVBoxLayout(_barLayer);
  bar->setContentsMargins(16, 14, 16, 16);
  bar->setSpacing(10);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  _compactTopic = new CompactTopicPill(_barLayer);
  top->addWidget(_compactTopic);
  _studyingRow = new StudyingRow(_barLayer, _container);
  top->addWidget(_studyingRow, 1);
  _studyingStretch = new QWidget(_barLayer);
  _studyingStretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  top->addWidget(_studyingStretch, 1);
  _planned = new PlannedWorkPill(_barLayer);
  top->addWidget(_planned);
  bar->addLayout(top);
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(16);
  _barStats = new LiveStats(false, _barLayer);
  bottom->addWidget(_barStats, 1, Qt::AlignVCenter);
  _barAction = new ActionButton(_barLayer);
  _barAction->setFixedWidth(150);
  bottom->addWidget(_barAction);
  bar->addLayout(bottom);

  for (ActionButton* b : {_openAction, _barAction})
    connect(b, &QAbstractButton::clicked, this, [this] { _onPressed(); });
  connect(_mood, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!_settingMood) _onMoodChanged(text);
  });
  connect(_ctrl, &ClockAnimation::valueChanged, this, [this] { applyOpening(); });
  if (parent) parent->installEventFilter(this);
  applyOpening();
}

StudyStartButton::~StudyStartButton() { disconnect(_mood, nullptr, this, nullptr); }

double StudyStartButton::openFraction() const { return easeInOutCubic(_ctrl->value()); }

void StudyStartButton::completeAnimation() { _ctrl->jumpTo(_running ? 1 : 0); }

ActionButton* StudyStartButton::actionButton() const { return showsOpenLayout() ? _openAction : _barAction; }

LiveStats* StudyStartButton::liveStats() const { return showsOpenLayout() ? _openStats : _barStats; }

int StudyStartButton::_todayCompletedSeconds() {
  const int cutoff = _container->read(categorySettingsRepositoryProvider)->get().dayCutoffHour;
  return _container->read(sessionRepositoryProvider)->todayStudySeconds(cutoff);
}

void StudyStartButton::build(WidgetRef& ref) {
  const TimerState timer = ref.watch(timerProvider);
  const QList<Topic> topics = ref.watch(topicProvider);
  const CategorySettings settings = ref.watch(homeProvider);
  const int target = settings.targetFor(TrackingCategory::study) * 60;
  const AsyncValue<std::vector<GroupMember>> studyingNow = ref.watch(studyingGroupMembersProvider);
  const std::vector<GroupMember> studying = studyingNow.valueOr({});
  const std::optional<AppUser> user = ref.watch(authStateProvider).valueOr(std::nullopt);
  const AsyncValue<UsageSummary> summary = ref.watch(statsSummaryProvider);
  const int today = summary.hasValue() ? summary.value()->todaySeconds : _todayCompletedSeconds();
  const std::optional<PlannedWork> work = ref.watch(plannedWorkTodayProvider);

  _running = timer.isRunning();
  _elapsed = timer.elapsedSeconds;
  const std::optional<Topic> runningTopic = _running ? activeTopic(topics, timer.topicId) : std::nullopt;
  const QColor accent =
      QColor::fromRgba(runningTopic ? static_cast<QRgb>(runningTopic->colorValue) : AppColors::green);

  const bool runningChanged = _wasRunning && *_wasRunning != _running;
  if (runningChanged) {
    // A run started or ended, here or on another device: the list of who studies is fetched anew.
    ref.invalidate(studyingGroupMembersProvider);
    if (!_running) {
      _mood->clear();
      // The run is over: no link of mine stays, to anyone.
      _pruneLinks({}, false);
    }
  }
  _wasRunning = _running;
  if (studyingNow.hasData() && !runningChanged) {
    // Links to people who stopped go; while idle, all of mine. A refetch with the same people and the
    // same running flag changes nothing, so it sends nothing.
    QSet<QString> ids;
    for (const GroupMember& m : studying) ids.insert(m.userId);
    if (!_prunedFor || _prunedFor->first != ids || _prunedFor->second != _running) {
      _prunedFor = std::make_pair(ids, _running);
      _pruneLinks(ids, _running);
    }
  }
  if (timer.mood != _lastTimerMood) {
    _lastTimerMood = timer.mood;
    // A mood from elsewhere shows without being sent back.
    const QString mood = timer.mood.value_or(QString());
    if (_mood->text() != mood) {
      _settingMood = true;
      _mood->setText(mood);
      _mood->setCursorPosition(static_cast<int>(mood.size()));
      _settingMood = false;
    }
  }

  // Open layout.
  const std::optional<AppUser> me = _running ? user : std::nullopt;
  _studyingNow->setInputs(studyingNowInputs(ref, studying, user, me, settings.focusMode(), today));
  _clock->setVisible(_running);
  _mood->setVisible(_running);
  _clock->setValues(_elapsed, openFraction());
  _topics->setTopics(timer.topicId, topics);
  _openStats->setValues(_running, today, _elapsed, target, accent);
  _openAction->setRunning(_running);

  // Bar layout.
  _compactTopic->setTopic(runningTopic);
  const bool showStudying = !studying.empty() || (_running && user);
  _studyingRow->setVisible(showStudying);
  _studyingStretch->setVisible(!showStudying);
  if (showStudying) _studyingRow->setPeople(studying, me, _running ? timer.mood : std::nullopt);
  _planned->setWork(work, appClock().now());
  _barStats->setValues(_running, today, _elapsed, target, accent);
  _barAction->setRunning(_running);

  if (_running) _ctrl->forward();
  else _ctrl->reverse();
}

FloatingAvatarsInputs StudyStartButton::studyingNowInputs(WidgetRef& ref,
                                                          const std::vector<GroupMember>& studying,
                                                          const std::optional<AppUser>& user,
                                                          const std::optional<AppUser>& me, FocusMode mode,
                                                          int today) {
  const std::vector<MemberProgress> progress = ref.watch(groupProgressProvider).valueOr({});
  const std::vector<StudyLink> links = ref.watch(studyLinksProvider).valueOr({});
  const GroupLevelsInfo levels = ref.watch(groupLevelsInfoProvider).valueOr({});
  FloatingAvatarsInputs in;
  in.members = studying;
  in.me = me;
  in.focusMode = mode;
  in.myMood = _mood->text();
  in.myElapsedSeconds = _running ? _elapsed : 0;
  // Today's study per person: the published figure plus the session under way.
  QHash<QString, int> live;
  for (const GroupMember& m : studying) live.insert(m.userId, m.sessionElapsedSec.value_or(0));
  for (const MemberProgress& p : progress) {
    const int session =
        live.contains(p.member.userId) ? live.value(p.member.userId) : p.member.sessionElapsedSec.value_or(0);
    in.secondsByUser.insert(p.member.userId, p.studyTodaySeconds + session);
  }
  if (user) in.secondsByUser.insert(user->id, in.myElapsedSeconds + today);
  const QString myId = user ? user->id : QString();
  for (const StudyLink& l : links)
    in.links.push_back(AvatarLink{l.fromUser, l.toUser, levels.maxCommonLevel(l.fromUser, l.toUser),
                                  !myId.isEmpty() && l.fromUser == myId});
  if (user)
    for (const GroupMember& m : studying)
      if (levels.excludedInCommon(myId, m.userId)) in.excludedUserIds.insert(m.userId);
  return in;
}

void StudyStartButton::_onPressed() {
  TimerNotifier& notifier = _container->notifier(timerProvider);
  const TimerState state = _container->read(timerProvider);
  if (state.isRunning()) {
    const int elapsed = state.elapsedSeconds;
    const std::optional<QString> topicId = state.topicId;
    // Before stopping, so the figure does not hold this session yet.
    const int today = _todayCompletedSeconds();
    startDetached(notifier.stop());
    if (elapsed >= kCelebrationMinSeconds) _showCelebration(elapsed, topicId, today);
    QPointer<StudyStartButton> self = this;
    startDetached(checkStudyLevelUp(self, _container, [self](CategoryLevel level) {
      if (self) self->_showLevelUp(level);
    }));
    return;
  }
  notifier.setMode();
  if (!state.topicId) {
    // No topic yet: today's first planned period names it, when that topic is still active.
    const QList<PlannedHours> periods = _container->read(planningRepositoryProvider)
                                            ->getForDate(LarchwellDateUtils::dateKey(appClock().now()));
    if (!periods.isEmpty()) {
      const QList<Topic> topics = _container->read(topicProvider);
      if (const auto topic = activeTopic(topics, periods.first().topicId)) notifier.updateTopic(topic->id);
    }
  }
  notifier.start();
  if (_router) _router->go(QString(route_paths::home));
}

void StudyStartButton::_showCelebration(int elapsedSeconds, const std::optional<QString>& topicId,
                                        int todaySeconds) {
  const std::optional<Topic> topic = activeTopic(_container->read(topicProvider), topicId);
  const int target =
      _container->read(categorySettingsRepositoryProvider)->get().targetFor(TrackingCategory::study) * 60;
  const std::optional<GoalFractions> f = goalFractions(todaySeconds, elapsedSeconds, target);
  auto* dialog = new CelebrationDialog(
      this, elapsedSeconds, topic ? std::optional<QString>(topic->name) : std::nullopt,
      topic ? std::optional<QColor>(QColor::fromRgba(static_cast<QRgb>(topic->colorValue))) : std::nullopt,
      f ? std::optional<double>(f->before) : std::nullopt, f ? std::optional<double>(f->after) : std::nullopt,
      target);
  dialog->open();
  Q_EMIT celebrationOpened(dialog);
}

void StudyStartButton::_showLevelUp(const CategoryLevel& level) {
  auto* dialog = new LevelUpDialog(this, level);
  dialog->open();
  Q_EMIT levelUpOpened(dialog);
}

void StudyStartButton::_pruneLinks(QSet<QString> present, bool onlyAbsent) {
  startDetached(_container->read(linkActionsProvider)->pruneAbsent(std::move(present), onlyAbsent));
}

void StudyStartButton::_onMoodChanged(const QString& text) {
  // The timer's new state rebuilds the panel.
  _container->notifier(timerProvider).updateMood(text);
}

void StudyStartButton::_showAddTopicSheet() { openAddTopicSheet(this, _container); }

void StudyStartButton::applyOpening() {
  const double t = openFraction();
  const bool openForm = t >= 0.5;
  _openLayer->setVisible(openForm);
  _barLayer->setVisible(!openForm);
  _topGap->setFixedHeight(qRound(14 + 16 * t));
  _clock->setValues(_elapsed, t);
  _studyingNow->setOpacity(easeInCubic(std::clamp(2 * t - 1, 0.0, 1.0)));
  relayout();
  update();
}

void StudyStartButton::relayout() {
  QWidget* host = parentWidget();
  if (!host) return;
  const double t = openFraction();
  const int closed = kClosedHeight;
  const int openHeight = std::max(closed, host->height());
  const int h = qRound(closed + (openHeight - closed) * t);
  setGeometry(0, host->height() - h, host->width(), h);
  raise();
}

void StudyStartButton::resizeEvent(QResizeEvent*) {
  _openLayer->setGeometry(rect());
  _barLayer->setGeometry(rect());
}

bool StudyStartButton::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    relayout();
  return ConsumerWidget::eventFilter(watched, event);
}

void StudyStartButton::mousePressEvent(QMouseEvent* event) {
  // A tap outside the controls takes the keyboard away from the mood field.
  _mood->clearFocus();
  event->accept();
}

void StudyStartButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeColors& c = themeColors();
  const double radius = (1 - openFraction()) * 20;
  QPainterPath path;
  const QRectF r = QRectF(rect());
  path.moveTo(r.left(), r.bottom() + 1);
  path.lineTo(r.left(), r.top() + radius);
  path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
  path.lineTo(r.right() + 1 - radius, r.top());
  path.quadTo(r.right() + 1, r.top(), r.right() + 1, r.top() + radius);
  path.lineTo(r.right() + 1, r.bottom() + 1);
  path.closeSubpath();
  p.setPen(QPen(c.outlineVariant, 1));
  p.setBrush(c.surfaceContainerLow);
  p.drawPath(path);
}

}  // namespace pm
