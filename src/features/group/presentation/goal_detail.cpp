#include "features/group/presentation/goal_detail.h"

#include "core/theme/app_theme.h"
#include "core/widgets/overflow_progress_bar.h"
#include "core/widgets/ui_helpers.h"
#include "features/group/presentation/group_widgets.h"
#include "features/group/presentation/member_avatar_slot.h"
#include "features/home/presentation/progress_dot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace pm {

namespace {

constexpr char16_t kAdminGlyph = 0xE8E8;     // verified_user
constexpr char16_t kExcludedGlyph = 0xE14B;  // block

QLabel* plain(const QString& text, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setText(text);
  return l;
}

void colorLabel(QLabel* l, const QColor& color) { setLabelColor(l, color); }

// A small icon glyph of the Material font as a label.
QLabel* glyphLabel(char16_t glyph, int px, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setPixmap(
      materialIconPixmap(MaterialIcon(glyph), color, px, parent ? parent->devicePixelRatioF() : 1.0));
  l->setFixedSize(px, px);
  return l;
}

// The avatar with the red exclusion mark over its lower right corner.
class RowAvatar : public QWidget {
 public:
  RowAvatar(const GroupMember& member, QWidget* parent) : QWidget(parent) {
    QWidget* avatar = makeMemberAvatar(member, 14, this);
    // Every row keeps room for the mark, so that the names line up.
    setFixedSize(avatar->width() + 10, avatar->height() + 10);
    avatar->move(0, 5);
    if (member.excluded) {
      auto* mark = new QWidget(this);
      mark->setObjectName(QStringLiteral("excludedMark"));
      mark->setFixedSize(13, 13);
      // Overlaps the avatar's lower right corner by 3 pixels.
      mark->move(avatar->width() - 3, 5 + avatar->height() - 3);
      mark->setAttribute(Qt::WA_TransparentForMouseEvents);
      mark->installEventFilter(this);
      _mark = mark;
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _mark && event->type() == QEvent::Paint) {
      QPainter p(_mark);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(0xFFF44336));
      p.drawEllipse(QRectF(0, 0, 13, 13));
      IconRef::material(MaterialIcon(kExcludedGlyph)).paint(p, QRectF(2.5, 2.5, 8, 8), Qt::white);
      return true;
    }
    return false;
  }

 private:
  QWidget* _mark = nullptr;
};

class Segment : public QPushButton {
 public:
  Segment(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
  }
  QColor accent;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(accent, 0.15));
      p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
    }
    QFont f = AppTheme::current().font(TextStyle::labelMedium, isChecked() ? QFont::Bold : QFont::Medium);
    p.setFont(f);
    p.setPen(isChecked() ? accent : themeColors().onSurfaceVariant);
    p.drawText(rect(), Qt::AlignCenter, text());
  }
  QSize sizeHint() const override {
    const QFontMetrics fm(AppTheme::current().font(TextStyle::labelMedium, QFont::Bold));
    return {fm.horizontalAdvance(text()) + 24, 28};
  }
};

}  // namespace

// ---- PeriodToggle ----

PeriodToggle::PeriodToggle(QColor accent, bool weekTotal, std::function<void(bool)> onChange, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("periodToggle"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(0);
  auto* today = new Segment(QStringLiteral("Today"), this);
  auto* week = new Segment(QStringLiteral("Week"), this);
  today->accent = week->accent = accent;
  today->setChecked(!weekTotal);
  week->setChecked(weekTotal);
  _today = today;
  _week = week;
  row->addWidget(today);
  row->addWidget(week);
  connect(today, &QPushButton::clicked, this, [today, onChange] {
    today->setChecked(true);
    onChange(false);
  });
  connect(week, &QPushButton::clicked, this, [week, onChange] {
    week->setChecked(true);
    onChange(true);
  });
}

void PeriodToggle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(themeColors().onSurface, 0.06));
  p.drawRoundedRect(QRectF(rect()), 10, 10);
}

// ---- LeaderboardRow ----

LeaderboardRow::LeaderboardRow(const LeaderboardEntry& row, GroupRuleKind kind, int targetMinutes,
                               QColor accent, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _row(row), _onTap(std::move(onTap)) {
  Q_UNUSED(targetMinutes);
  setObjectName(QStringLiteral("leaderboardRow"));
  if (_onTap) setCursor(Qt::PointingHandCursor);
  const ThemeColors& c = themeColors();
  const bool excluded = row.entry.member.excluded;
  const QColor muted = c.onSurfaceVariant;
  GroupMember shown = row.entry.member;
  if (row.liveStatus) shown.activeStatus = row.liveStatus;

  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 6, 0, 6);
  h->setSpacing(10);
  auto* rank = plain(QString::number(row.rank), this);
  rank->setFont(AppTheme::current().font(TextStyle::labelMedium, QFont::DemiBold));
  colorLabel(rank, muted);
  rank->setFixedWidth(20);
  rank->setAlignment(Qt::AlignCenter);
  h->addWidget(rank);
  h->addWidget(new RowAvatar(shown, this));

  auto* col = new QVBoxLayout;
  col->setSpacing(4);
  auto* line = new QHBoxLayout;
  line->setSpacing(4);
  _name = new ElidedLabel(TextStyle::bodyMedium, QFont::DemiBold, this);
  _name->setObjectName(QStringLiteral("leaderboardName"));
  _name->setFullText(shown.username);
  if (excluded) colorLabel(_name, c.error);
  line->addWidget(_name, 1);
  if (shown.isAdmin) {
    auto* admin = glyphLabel(kAdminGlyph, 13, c.primary, this);
    admin->setObjectName(QStringLiteral("adminIcon"));
    admin->setToolTip(QStringLiteral("Admin"));
    line->addWidget(admin);
  }
  line->addStretch(0);
  _figure = plain(leaderboardFigure(row.seconds), this);
  _figure->setObjectName(QStringLiteral("leaderboardFigure"));
  _figure->setFont(AppTheme::current().font(TextStyle::bodyMedium, QFont::Bold));
  colorLabel(_figure, excluded ? muted : accent);
  line->addWidget(_figure);
  col->addLayout(line);
  auto* bar = new OverflowProgressBar(row.fraction, excluded ? muted : accent, 5, this);
  bar->setObjectName(QStringLiteral("leaderboardBar"));
  col->addWidget(bar);
  h->addLayout(col, 1);

  const TrackingCategory cat = GroupRuleKindX::trackingCategory(kind);
  DotInputs dot;
  dot.progress = row.fraction;
  dot.color = excluded ? muted.rgba() : TrackingCategoryX::color(cat);
  dot.size = 22;
  dot.icon = TrackingCategoryX::icon(cat);
  dot.tracked = true;
  dot.limit = kind == GroupRuleKind::screenTimePerDay && !excluded;
  if (!excluded) dot.level = row.entry.levelFor(cat);
  dot.category = cat;
  dot.title = leaderboardDotTitle(kind);
  _dot = new ProgressDot(dot, this);
  h->addWidget(_dot);
}

QString LeaderboardRow::figureText() const { return _figure->text(); }
QString LeaderboardRow::nameText() const { return _name->fullText(); }

void LeaderboardRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
  QWidget::mouseReleaseEvent(event);
}

// ---- GoalDetail ----

namespace {

// A history dot inside its selection ring; a tap selects its bucket.
class HistoryDot : public QWidget {
 public:
  HistoryDot(DotInputs in, QColor accent, bool selected, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _accent(accent), _selected(selected), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("historyDot"));
    setCursor(Qt::PointingHandCursor);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    _dot = new ProgressDot(std::move(in), this);
    l->addWidget(_dot, 0, Qt::AlignCenter);
    setProperty("selectedDot", selected);
    // The dot keeps its own bubble; a tap on it still selects the bucket.
    _dot->installEventFilter(this);
    for (QWidget* w : _dot->findChildren<QWidget*>()) w->installEventFilter(this);
  }
  ProgressDot* dot() const { return _dot; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_selected) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_accent, 2));
    p.setBrush(Qt::NoBrush);
    const double side = std::min(width(), height()) - 2;
    p.drawEllipse(QRectF(rect()).center(), side / 2, side / 2);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && _onTap) _onTap();
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && _onTap)
      _onTap();
    return false;
  }

 private:
  QColor _accent;
  bool _selected;
  std::function<void()> _onTap;
  ProgressDot* _dot;
};

}  // namespace

GoalDetail::GoalDetail(Inputs inputs, std::function<void(QString)> openPath, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)), _openPath(std::move(openPath)) {
  setObjectName(QStringLiteral("goalDetail"));
  _col = new QVBoxLayout(this);
  _col->setContentsMargins(16, 8, 16, 8);
  _col->addStretch(1);
  rebuild();
}

void GoalDetail::setInputs(Inputs inputs) {
  _in = std::move(inputs);
  rebuild();
}

void GoalDetail::setWeekTotal(bool on) {
  _period.weekTotal = on;
  if (on) _period.selected.reset();
  rebuild();
}

void GoalDetail::selectBucket(int index) {
  _period.weekTotal = false;
  _period.selected = index;
  rebuild();
}

QString GoalDetail::periodText() const { return _periodLabel ? _periodLabel->text() : QString(); }

QList<LeaderboardRow*> GoalDetail::rows() const {
  return _body ? _body->findChildren<LeaderboardRow*>() : QList<LeaderboardRow*>{};
}

void GoalDetail::finishAnimations() {
  for (ProgressDot* d : findChildren<ProgressDot*>()) d->finishAnimation();
  for (OverflowProgressBar* b : findChildren<OverflowProgressBar*>()) {
    b->completeEntry();
    b->setPhase(0);
  }
}

void GoalDetail::rebuild() {
  delete _body;
  _dots.clear();
  _body = new QWidget(this);
  _col->insertWidget(0, _body);
  auto* col = new QVBoxLayout(_body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);

  const GroupRuleKind kind = _in.kind;
  const QColor accent = QColor::fromRgba(sectionAccent(kind, _in.goal, _in.list));
  const TrackingCategory cat = GroupRuleKindX::trackingCategory(kind);
  const std::vector<double> fractions = historyFractions(kind, _in.goal, _in.list);
  const QStringList labels = historyLabels(int(fractions.size()), kind);

  if (!fractions.empty()) {
    auto* dots = new QHBoxLayout;
    dots->setSpacing(0);
    const std::optional<int> ringed = ringedDot(kind, _period, int(fractions.size()));
    for (int i = 0; i < int(fractions.size()); ++i) {
      DotInputs in;
      in.progress = fractions[size_t(i)];
      in.color = accent.rgba();
      in.size = 18;
      in.icon = TrackingCategoryX::icon(cat);
      in.tracked = true;
      in.limit = kind == GroupRuleKind::screenTimePerDay;
      in.title = labels.value(i);
      QPointer<GoalDetail> self = this;
      // Queued: the tapped dot goes with the rebuild.
      auto* dot = new HistoryDot(
          in, accent, ringed == i,
          [self, i] {
            QMetaObject::invokeMethod(
                self.data(),
                [self, i] {
                  if (self) self->selectBucket(i);
                },
                Qt::QueuedConnection);
          },
          _body);
      dots->addStretch(1);
      dots->addWidget(dot);
      _dots << dot;
    }
    dots->addStretch(1);
    col->addLayout(dots);
  }

  auto* periodRow = new QHBoxLayout;
  _periodLabel = plain(periodLabel(kind, _period, labels), _body);
  _periodLabel->setObjectName(QStringLiteral("periodLabel"));
  _periodLabel->setFont(AppTheme::current().font(TextStyle::labelMedium, QFont::DemiBold));
  colorLabel(_periodLabel, themeColors().onSurfaceVariant);
  periodRow->addWidget(_periodLabel, 1);
  _toggle = nullptr;
  if (hasWeekTotal(kind)) {
    QPointer<GoalDetail> self = this;
    _toggle = new PeriodToggle(
        accent, _period.weekTotal,
        [self](bool on) {
          // The toggle's own click is still running: change the view after it.
          QMetaObject::invokeMethod(
              self.data(),
              [self, on] {
                if (self) self->setWeekTotal(on);
              },
              Qt::QueuedConnection);
        },
        _body);
    periodRow->addWidget(_toggle);
  }
  col->addLayout(periodRow);

  for (const LeaderboardEntry& row : leaderboard(kind, _in.goal, _in.list, _period, _in.statusOf, _in.me)) {
    std::function<void()> onTap;
    if (const std::optional<QString> path = memberProfilePath(row.entry.member, _in.me); path && _openPath) {
      onTap = [open = _openPath, p = *path] { open(p); };
    }
    col->addWidget(new LeaderboardRow(row, kind, _in.goal.targetValue, accent, onTap, _body));
  }
}

}  // namespace pm
