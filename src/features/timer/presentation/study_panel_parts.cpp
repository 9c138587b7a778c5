#include "features/timer/presentation/study_panel_parts.h"

#include "core/di/container_or.h"
#include "core/extensions/duration_format.h"
#include "core/extensions/seconds_format.h"
#include "core/theme/app_theme.h"
#include "core/widgets/image_cache.h"
#include "core/widgets/ui_helpers.h"
#include "features/group/presentation/member_avatar.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace pm {

namespace {
constexpr char16_t kPlayGlyph = 0xE037;
constexpr char16_t kStopGlyph = 0xE047;
}  // namespace

QFont panelFont(double pixelSize, int weight, bool italic) {
  QFont f = AppTheme::current().font(TextStyle::bodyMedium, weight, 0);
  f.setPixelSize(std::max(1, qRound(pixelSize)));
  f.setItalic(italic);
  return f;
}

// ActionButton

ActionButton::ActionButton(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("studyAction"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumHeight(52);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setRunning(false);
}

void ActionButton::setRunning(bool running) {
  _running = running;
  setText(running ? QStringLiteral("Stop") : QStringLiteral("Start"));
  setAccessibleName(text());
  update();
}

void ActionButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = QColor::fromRgba(_running ? kStopColor : kStartColor);
  if (isDown()) fill = fill.darker(115);
  else if (underMouse()) fill = fill.lighter(106);
  p.setPen(hasFocus() ? QPen(withAlpha(Qt::white, 0.8), 2) : Qt::NoPen);
  p.setBrush(fill);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.drawRoundedRect(box, 16, 16);
  const QFont label = panelFont(17, QFont::Bold);
  const double textWidth = QFontMetricsF(label).horizontalAdvance(text());
  const double iconSize = 26, gap = 8;
  const double left = (width() - (iconSize + gap + textWidth)) / 2;
  p.setPen(Qt::white);
  p.setFont(materialIconFont(26));
  p.drawText(QRectF(left, 0, iconSize, height()), Qt::AlignCenter,
             QString(QChar(_running ? kStopGlyph : kPlayGlyph)));
  p.setFont(label);
  p.drawText(QRectF(left + iconSize + gap, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft,
             text());
}

// SessionClock

SessionClock::SessionClock(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("sessionClock"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SessionClock::setValues(int elapsedSeconds, double openFraction) {
  const bool grow = openFraction != _t;
  _elapsed = elapsedSeconds;
  _t = openFraction;
  setAccessibleName(text());
  if (grow) {
    setFixedHeight(sizeHint().height());
    updateGeometry();
  }
  update();
}

QString SessionClock::text() const { return DurationFormat::toDisplay(std::chrono::seconds(_elapsed)); }

double SessionClock::fontSize() const {
  return kClosedSize + (kOpenSize - kClosedSize) * std::clamp(_t, 0.0, 1.0);
}

QSize SessionClock::sizeHint() const {
  const QFontMetricsF m(panelFont(fontSize(), QFont::Bold));
  return {qCeil(m.horizontalAdvance(QStringLiteral("0:00:00"))), qCeil(m.height()) + 4};
}

void SessionClock::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QFont f = panelFont(fontSize(), QFont::Bold);
  const QFontMetricsF m(f);
  // Equal cells for the figures keep the clock from shaking as it counts.
  double cell = 0;
  for (QChar d : QStringLiteral("0123456789")) cell = std::max(cell, m.horizontalAdvance(d));
  const QString s = text();
  double total = 0;
  for (QChar ch : s) total += ch.isDigit() ? cell : m.horizontalAdvance(ch);
  double x = (width() - total) / 2;
  p.setFont(f);
  p.setPen(themeColors().onSurface);
  for (QChar ch : s) {
    const double w = ch.isDigit() ? cell : m.horizontalAdvance(ch);
    p.drawText(QRectF(x, 0, w, height()), Qt::AlignCenter, QString(ch));
    x += w;
  }
}

// MoodField

MoodField::MoodField(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("moodField"));
  setPlaceholderText(QStringLiteral("mood..."));
  setAccessibleName(QStringLiteral("Mood"));
  setMaxLength(kMaxLength);
  setAlignment(Qt::AlignCenter);
  setFixedWidth(200);
  setMinimumHeight(36);
  connect(this, &QLineEdit::returnPressed, this, [this] { clearFocus(); });
}

// StudyingRow

StudyingRow::StudyingRow(QWidget* parent, ProviderContainer* container)
    : QWidget(parent), _images(containerOr(container).read(imageCacheProvider)) {
  setObjectName(QStringLiteral("studyingRow"));
  connect(_images.get(), &ImageCache::changed, this, [this] { update(); });
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(2 * kRadius + 4);
}

void StudyingRow::setPeople(std::vector<GroupMember> members, std::optional<AppUser> user,
                            std::optional<QString> mood) {
  _members = std::move(members);
  _user = std::move(user);
  _mood = std::move(mood);
  updateGeometry();
  update();
}

QSize StudyingRow::sizeHint() const {
  const int avatars = static_cast<int>(_members.size()) + (_user ? 1 : 0);
  return {avatars * (2 * kRadius + 4) + 80, 2 * kRadius + 4};
}

void StudyingRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  double x = kRadius + 2;
  const double cy = height() / 2.0;
  auto paintOne = [&](const AvatarLook& look) {
    paintUserAvatar(p, {x, cy}, look, _images->image(look.imageUrl));
    x += 2 * kRadius + 4;
  };
  if (_user) paintOne(userAvatarLook(*_user, kRadius));
  for (const GroupMember& m : _members) paintOne(memberAvatarLook(m, kRadius));
  const QString mood = _mood.value_or(QString());
  if (mood.isEmpty()) return;
  const double left = x - kRadius + 4;
  p.setFont(panelFont(12, QFont::Normal, true));
  p.setPen(themeColors().onSurfaceVariant);
  const QString line =
      QFontMetricsF(p.font()).elidedText(mood, Qt::ElideRight, std::max(0.0, width() - left));
  p.drawText(QRectF(left, 0, width() - left, height()), Qt::AlignVCenter | Qt::AlignLeft, line);
}

// CompactTopicPill

CompactTopicPill::CompactTopicPill(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("compactTopicPill"));
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setFixedHeight(26);
  hide();
}

void CompactTopicPill::setTopic(std::optional<Topic> topic) {
  _topic = std::move(topic);
  setVisible(_topic.has_value());
  updateGeometry();
  update();
}

QSize CompactTopicPill::sizeHint() const {
  const QString name = _topic ? _topic->name : QString();
  return {qCeil(QFontMetricsF(panelFont(13, QFont::Bold)).horizontalAdvance(name)) + 20, 26};
}

void CompactTopicPill::paintEvent(QPaintEvent*) {
  if (!_topic) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(static_cast<QRgb>(_topic->colorValue)));
  p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
  p.setPen(Qt::white);
  p.setFont(panelFont(13, QFont::Bold));
  p.drawText(rect().adjusted(10, 0, -10, 0), Qt::AlignCenter,
             QFontMetricsF(p.font()).elidedText(_topic->name, Qt::ElideRight, width() - 20));
}

// TodayTotal

TodayTotal::TodayTotal(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("todayTotal"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFixedHeight(22);
}

void TodayTotal::setValues(int doneSeconds, int targetSeconds) {
  _done = SecondsFormat::secondsToHourMin(doneSeconds);
  _target = SecondsFormat::secondsToHourMin(targetSeconds);
  setAccessibleName(text());
  updateGeometry();
  update();
}

QString TodayTotal::text() const { return _done + QStringLiteral(" / ") + _target; }

QSize TodayTotal::sizeHint() const {
  const double w = QFontMetricsF(panelFont(15, QFont::DemiBold)).horizontalAdvance(_done) +
                   QFontMetricsF(panelFont(15)).horizontalAdvance(QStringLiteral(" / ") + _target);
  return {qCeil(w) + 2, 22};
}

void TodayTotal::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFont strong = panelFont(15, QFont::DemiBold);
  const QFont plain = panelFont(15);
  p.setPen(themeColors().onSurface);
  p.setFont(strong);
  const double w = QFontMetricsF(strong).horizontalAdvance(_done);
  p.drawText(QRectF(0, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, _done);
  p.setFont(plain);
  p.setPen(themeColors().onSurfaceVariant);
  p.drawText(QRectF(w, 0, width() - w, height()), Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral(" / ") + _target);
}

// LiveStats

LiveStats::LiveStats(bool open, QWidget* parent)
    : QWidget(parent), _open(open), _bar(new ProgressBar(0, QColor::fromRgba(AppColors::green), this)) {
  setObjectName(open ? QStringLiteral("liveStatsOpen") : QStringLiteral("liveStatsBar"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  if (open) {
    auto* row = new QHBoxLayout;
    _doneLabel = new QLabel(this);
    _doneLabel->setObjectName(QStringLiteral("liveDone"));
    _doneLabel->setFont(panelFont(15, QFont::DemiBold));
    _targetLabel = new QLabel(this);
    _targetLabel->setObjectName(QStringLiteral("liveTarget"));
    _targetLabel->setFont(panelFont(15));
    _targetLabel->setProperty("pmColor", "subdued");
    row->addWidget(_doneLabel);
    row->addStretch(1);
    row->addWidget(_targetLabel);
    col->addLayout(row);
  } else {
    _total = new TodayTotal(this);
    col->addWidget(_total);
  }
  col->addWidget(_bar);
}

void LiveStats::setValues(bool running, int todaySeconds, int elapsedSeconds, int targetSeconds,
                          QColor accent) {
  _done = todaySeconds + (running ? elapsedSeconds : 0);
  _target = targetSeconds;
  if (_open) {
    _doneLabel->setText(doneText());
    _targetLabel->setText(targetText());
  } else {
    _total->setValues(_done, _target);
  }
  _bar->setValue(fraction());
  _bar->setColor(accent);
}

double LiveStats::fraction() const { return _target > 0 ? static_cast<double>(_done) / _target : 0.0; }
QString LiveStats::doneText() const { return SecondsFormat::secondsToHourMin(_done); }
QString LiveStats::targetText() const { return SecondsFormat::secondsToHourMin(_target); }

// PlannedWorkPill

QString plannedWorkText(const std::optional<PlannedWork>& work, const QDateTime& now) {
  if (!work) return {};
  const qint64 leftMs = now.msecsTo(work->end);
  if (leftMs < 0) return {};
  const bool started = now >= work->start;
  if (!started) return work->label;
  return work->label + QStringLiteral("  ") + SecondsFormat::toHourMin(leftMs / 60'000) +
         QStringLiteral(" work left");
}

PlannedWorkPill::PlannedWorkPill(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("plannedWorkPill"));
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setFixedHeight(28);
  hide();
}

void PlannedWorkPill::setWork(const std::optional<PlannedWork>& work, const QDateTime& now) {
  _text = plannedWorkText(work, now);
  setVisible(!_text.isEmpty());
  if (_text.isEmpty()) return;
  _label = work->label;
  _rest = _text.mid(_label.size());
  _color = QColor::fromRgba(work->color);
  setAccessibleName(_text);
  setToolTip(_text);
  updateGeometry();
  update();
}

QSize PlannedWorkPill::sizeHint() const {
  const double w = QFontMetricsF(panelFont(13, QFont::Bold)).horizontalAdvance(_label) +
                   QFontMetricsF(panelFont(13)).horizontalAdvance(_rest);
  return {qCeil(w) + 8 + 6 + 20 + 2, 28};
}

void PlannedWorkPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(withAlpha(_color, 0.4), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  p.setPen(Qt::NoPen);
  p.setBrush(_color);
  p.drawEllipse(QPointF(10 + 4, height() / 2.0), 4, 4);
  // One line, cut with an ellipsis: the bold label first, then the time left.
  const double left = 10 + 8 + 6, avail = width() - left - 10;
  const QFont bold = panelFont(13, QFont::Bold), plain = panelFont(13);
  const QFontMetricsF bm(bold), pm(plain);
  const QString label = bm.elidedText(_label, Qt::ElideRight, avail);
  p.setPen(themeColors().onSurface);
  p.setFont(bold);
  p.drawText(QRectF(left, 0, avail, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
  const double used = bm.horizontalAdvance(label);
  if (label == _label && !_rest.isEmpty()) {
    p.setFont(plain);
    p.setPen(themeColors().onSurfaceVariant);
    p.drawText(QRectF(left + used, 0, avail - used, height()), Qt::AlignVCenter | Qt::AlignLeft,
               pm.elidedText(_rest, Qt::ElideRight, avail - used));
  }
}

}  // namespace pm
