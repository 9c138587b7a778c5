#include "features/timer/presentation/celebration_dialogs.h"

#include "core/extensions/seconds_format.h"
#include "core/theme/app_theme.h"
#include "core/widgets/overflow_progress_bar.h"
#include "core/widgets/ui_helpers.h"
#include "features/timer/presentation/clock_animation.h"
#include "features/timer/presentation/study_panel_parts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pm {

namespace {

constexpr QRgb kGreen = 0xFF4CAF50;
constexpr double kCardRadius = 28;
constexpr double kCardMaxWidth = 440;
constexpr double kMargin = 40;
constexpr double kPadding = 28;
constexpr char16_t kTrophyGlyph = 0xEA65;
constexpr char16_t kVerifiedGlyph = 0xE86C;

// A circle softened as by a blur of `sigma`: full strength inside, fading out to about 2 sigma.
void paintSoftCircle(QPainter& p, QPointF centre, double radius, const QColor& color, double opacity,
                     double sigma) {
  if (opacity <= 0 || radius <= 0) return;
  const double outer = radius + 2 * sigma;
  QRadialGradient g(centre, outer);
  const double inner = std::clamp((radius - sigma) / outer, 0.0, 1.0);
  g.setColorAt(0, withAlpha(color, opacity));
  g.setColorAt(inner, withAlpha(color, opacity));
  g.setColorAt(std::clamp(radius / outer, inner, 1.0), withAlpha(color, opacity * 0.5));
  g.setColorAt(1, withAlpha(color, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(centre, outer, outer);
}

double textHeight(const QFont& f, double width, const QString& text) {
  return QFontMetricsF(f)
      .boundingRect(QRectF(0, 0, width, 1000), Qt::AlignHCenter | Qt::TextWordWrap, text)
      .height();
}

void paintCard(QPainter& p, const QRectF& card) {
  const ThemeColors& c = themeColors();
  p.setPen(Qt::NoPen);
  for (int i = 1; i <= 3; ++i) {
    p.setBrush(withAlpha(Qt::black, 0.05));
    p.drawRoundedRect(card.adjusted(-i, -i + 3, i, i + 3), kCardRadius + i, kCardRadius + i);
  }
  p.setBrush(c.surfaceContainerHigh);
  p.drawRoundedRect(card, kCardRadius, kCardRadius);
}

void paintTextButton(QPainter& p, const QRectF& box, const QString& label, const QColor& color) {
  p.setPen(color);
  p.setFont(panelFont(14, QFont::DemiBold));
  p.drawText(box, Qt::AlignCenter, label);
}

QRectF buttonBox(double centreX, double top, const QString& label) {
  const double w = QFontMetricsF(panelFont(14, QFont::DemiBold)).horizontalAdvance(label) + 40;
  return {centreX - w / 2, top, w, 40};
}

}  // namespace

// ---- CelebrationOverlay ----

CelebrationOverlay::CelebrationOverlay(QWidget* context, double barrierOpacity)
    : QWidget(context->window()),
      _created(appClock().nowMs()),
      _barrierOpacity(barrierOpacity),
      _in(new ClockAnimation(Millis(kInMs), this)) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  connect(_in, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  parentWidget()->installEventFilter(this);
}

CelebrationOverlay::~CelebrationOverlay() = default;

void CelebrationOverlay::open() {
  setGeometry(parentWidget()->rect());
  raise();
  show();
  setFocus();
  if (AppTheme::reduceMotion()) _in->jumpTo(1);
  else _in->start();
}

void CelebrationOverlay::dismiss() {
  if (_closing) return;
  _closing = true;
  _frames.reset();
  hide();
  Q_EMIT closed();
  deleteLater();
}

qint64 CelebrationOverlay::age() const { return appClock().nowMs() - _created; }

double CelebrationOverlay::entrance() const { return _in->value(); }

void CelebrationOverlay::paintBarrier(QPainter& p) const {
  p.fillRect(rect(), withAlpha(Qt::black, _barrierOpacity * entrance()));
}

void CelebrationOverlay::runFrames(qint64 until) {
  _frames = appClock().periodic(ClockAnimation::kFrame, [this, until] {
    frame();
    update();
    if (age() >= until) _frames.reset();
  });
}

void CelebrationOverlay::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) dismiss();
}

void CelebrationOverlay::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: dismiss(); return;
    default: QWidget::keyPressEvent(event);
  }
}

bool CelebrationOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

// ---- CelebrationDialog ----

struct CelebrationDialog::Layout {
  QRectF card;
  QRectF items[5];  // in the card's coordinates; items[3] empty without a goal
  QRectF progress;  // the goal bar's 12-high bar, in the card's coordinates
  double badgeSpace = 0;
};

CelebrationDialog::CelebrationDialog(QWidget* context, int seconds, std::optional<QString> topicName,
                                     std::optional<QColor> topicColor, std::optional<double> before,
                                     std::optional<double> after, int targetSeconds)
    : CelebrationOverlay(context, 0.55),
      _seconds(seconds),
      _topicName(std::move(topicName)),
      _accent(topicColor.value_or(QColor::fromRgba(kGreen))),
      _targetSeconds(targetSeconds) {
  setObjectName(QStringLiteral("CelebrationDialog"));
  setAccessibleName(QStringLiteral("Well done!"));
  if (before && after) _fractions = GoalFractions{*before, *after};
  frame();
  runFrames(kFlightStartMs + kFlightMs + 800);
  _measure1 = appClock().singleShot(Millis(kFlightStartMs), [this] { measure(); });
  _measure2 = appClock().singleShot(Millis(kSecondMeasureMs), [this] { measure(); });
  _autoClose = appClock().singleShot(Millis(kAutoCloseMs), [this] { dismiss(); });
}

double CelebrationDialog::showValue() const {
  return std::clamp(static_cast<double>(age()) / kShowMs, 0.0, 1.0);
}

double CelebrationDialog::flightValue() const {
  return std::clamp(static_cast<double>(age() - kFlightStartMs) / kFlightMs, 0.0, 1.0);
}

QString CelebrationDialog::timeText() const {
  const double countUp = easeOutCubic(intervalOf(showValue(), 0.18, 0.72));
  return SecondsFormat::secondsToHourMin(std::lround(_seconds * countUp));
}

QString CelebrationDialog::topicLine() const {
  return _topicName ? QStringLiteral("focused on ") + *_topicName : QStringLiteral("focus session done");
}

double CelebrationDialog::fill() const { return celebrationFillAt(flightValue(), _fractions); }

QString CelebrationDialog::shownGoalText() const {
  const qint64 shown = std::lround(_targetSeconds * fill());
  return SecondsFormat::secondsToHourMin(shown) + QStringLiteral(" / ") +
         SecondsFormat::secondsToHourMin(_targetSeconds);
}

int CelebrationDialog::particlesInFlight() const {
  if (!_fractions || !_origin || !_target) return 0;
  FlightInputs in;
  in.t = flightValue();
  in.count = particleCount();
  const auto all = flightParticles(in);
  return static_cast<int>(std::count_if(all.begin(), all.end(), [](const FlightParticle& p) {
    return p.phase == FlightParticle::Phase::flying;
  }));
}

void CelebrationDialog::frame() {
  if (!_fractions) return;
  const qint64 shown = std::lround(_targetSeconds * fill());
  const int minutes = static_cast<int>(shown / 60);
  if (_lastMinutes >= 0 && minutes != _lastMinutes) _popAt = age();
  _lastMinutes = minutes;
  if (goalIsReached() && fill() >= 1 && _badgeAt < 0) _badgeAt = age();
}

CelebrationDialog::Layout CelebrationDialog::layout() const {
  Layout l;
  const double cardWidth = std::min(kCardMaxWidth, std::max(200.0, width() - 2 * kMargin));
  const double inner = cardWidth - 2 * kPadding;
  double y = kPadding;
  auto item = [&](int i, double h, double gapAfter) {
    l.items[i] = QRectF(kPadding, y, inner, h);
    y += h + gapAfter;
  };
  item(0, QFontMetricsF(panelFont(28, QFont::ExtraBold)).height(), 4);
  item(1, QFontMetricsF(panelFont(48, QFont::Black)).height(), 2);
  item(2, textHeight(panelFont(15), inner, topicLine()), 20);
  if (_fractions) {
    if (_badgeAt >= 0)
      l.badgeSpace = 36 * easeOutBack(intervalOf(static_cast<double>(age() - _badgeAt), 0, 260));
    item(3, 14 + 22 + 10 + 12 + l.badgeSpace + 14, 12);
    l.progress = QRectF(kPadding + 14, l.items[3].top() + 14 + 22 + 10, inner - 28, 12);
  }
  item(4, 40, 0);
  const double cardHeight = y + 16;
  l.card = QRectF((width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight);
  return l;
}

void CelebrationDialog::measure() {
  if (!_fractions || !isVisible()) return;
  const Layout l = layout();
  // Where the items stand at this moment, their entrance shift included.
  const auto shift = [&](double delay) {
    const double v = easeOutCubic(intervalOf(showValue(), delay, std::min(delay + 0.32, 1.0)));
    return (1 - v) * 14;
  };
  const QPointF origin = l.items[1].center() + QPointF(0, shift(0.12));
  const QRectF target = l.progress.translated(0, shift(0.34));
  if (origin != _origin || target != _target) {
    _origin = origin;
    _target = target;
    update();
  }
}

void CelebrationDialog::paintGoalBar(QPainter& p, const QRectF& box) const {
  const ThemeColors& c = themeColors();
  const double f = fill();
  const double v = std::clamp(f, 0.0, 1.0);
  // Glow, tinted box and outline brighten as the bar fills.
  p.setPen(Qt::NoPen);
  for (int i = 3; i >= 1; --i) {
    p.setBrush(withAlpha(_accent, 0.18 * v / (i + 1)));
    p.drawRoundedRect(box.adjusted(-2.0 * i, -2.0 * i, 2.0 * i, 2.0 * i), 16 + 2 * i, 16 + 2 * i);
  }
  p.setBrush(lerpColor(c.surfaceContainerHigh, _accent, 0.08));
  p.setPen(QPen(withAlpha(_accent, 0.25 + 0.35 * v), 1.5));
  p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 16, 16);

  const QRectF row(box.left() + 14, box.top() + 14, box.width() - 28, 22);
  p.setFont(panelFont(13, QFont::Bold));
  p.setPen(c.onSurfaceVariant);
  p.drawText(row, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("daily goal"));
  const qint64 shown = std::lround(_targetSeconds * f);
  const QString value = SecondsFormat::secondsToHourMin(shown);
  const QString rest = QStringLiteral(" / ") + SecondsFormat::secondsToHourMin(_targetSeconds);
  const QFont strong = panelFont(15, QFont::Bold), plain = panelFont(15);
  const double restWidth = QFontMetricsF(plain).horizontalAdvance(rest);
  const double valueWidth = QFontMetricsF(strong).horizontalAdvance(value);
  p.setFont(plain);
  p.drawText(QRectF(row.right() - restWidth, row.top(), restWidth + 1, row.height()),
             Qt::AlignVCenter | Qt::AlignLeft, rest);
  double pop = 1;
  if (_popAt >= 0) {
    const double x = intervalOf(static_cast<double>(age() - _popAt), 0, 220);
    pop = 1.18 - 0.18 * easeOutBack(x);
  }
  const QPointF anchor(row.right() - restWidth - valueWidth / 2, row.center().y());
  p.save();
  p.translate(anchor);
  p.scale(pop, pop);
  p.setFont(strong);
  p.setPen(_accent);
  p.drawText(QRectF(-valueWidth / 2 - 1, -row.height() / 2, valueWidth + 2, row.height()), Qt::AlignCenter,
             value);
  p.restore();

  const QRectF bar(box.left() + 14, row.bottom() + 10, box.width() - 28, 12);
  OverflowPaintInputs in;
  in.value = f;
  in.color = _accent;
  in.animate = false;
  p.save();
  p.translate(bar.topLeft());
  paintOverflowBar(p, bar.size(), in);
  p.restore();

  if (_badgeAt >= 0) {
    const double x = intervalOf(static_cast<double>(age() - _badgeAt), 0, 320);
    const double grow = std::max(0.0, easeOutBack(x));
    const QString label = QStringLiteral("Daily goal reached!");
    const QFont font = panelFont(13, QFont::ExtraBold);
    const double w = QFontMetricsF(font).horizontalAdvance(label) + 16 + 6 + 24;
    const QPointF centre(box.center().x(), bar.bottom() + 10 + 13);
    p.save();
    p.setOpacity(p.opacity() * std::clamp(x, 0.0, 1.0));
    p.translate(centre);
    p.scale(grow, grow);
    const QRectF pill(-w / 2, -13, w, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(_accent, 0.14));
    p.drawRoundedRect(pill, 13, 13);
    p.setPen(_accent);
    p.setFont(materialIconFont(16));
    p.drawText(QRectF(pill.left() + 12, pill.top(), 16, pill.height()), Qt::AlignCenter,
               QString(QChar(kVerifiedGlyph)));
    p.setFont(font);
    p.drawText(QRectF(pill.left() + 12 + 16 + 6, pill.top(), w, pill.height()),
               Qt::AlignVCenter | Qt::AlignLeft, label);
    p.restore();
  }
}

void CelebrationDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintBarrier(p);
  const Layout l = layout();
  const ThemeColors& c = themeColors();
  const double e = entrance();
  const double scale = 0.85 + 0.15 * easeOutBack(e);
  p.setOpacity(e);
  p.translate(l.card.center());
  p.scale(scale, scale);
  p.translate(-l.card.width() / 2, -l.card.height() / 2);
  paintCard(p, QRectF(QPointF(0, 0), l.card.size()));

  const double show = showValue();
  const double delays[5] = {0, 0.12, 0.22, 0.34, 0.46};
  for (int i = 0; i < 5; ++i) {
    if (l.items[i].isEmpty()) continue;
    const double v = easeOutCubic(intervalOf(show, delays[i], std::min(delays[i] + 0.32, 1.0)));
    if (v <= 0) continue;
    p.save();
    p.setOpacity(e * v);
    const QRectF box = l.items[i].translated(0, (1 - v) * 14);
    switch (i) {
      case 0:
        p.setPen(c.onSurface);
        p.setFont(panelFont(28, QFont::ExtraBold));
        p.drawText(box, Qt::AlignCenter, QStringLiteral("Well done!"));
        break;
      case 1:
        p.setPen(_accent);
        p.setFont(panelFont(48, QFont::Black));
        p.drawText(box, Qt::AlignCenter, timeText());
        break;
      case 2:
        p.setPen(c.onSurfaceVariant);
        p.setFont(panelFont(15));
        p.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, topicLine());
        break;
      case 3: paintGoalBar(p, box); break;
      case 4:
        paintTextButton(p, buttonBox(box.center().x(), box.top(), QStringLiteral("Dismiss")),
                        QStringLiteral("Dismiss"), _accent);
        break;
    }
    p.restore();
  }
  // The button's place on screen for clicks and tests (at full size).
  const QRectF button = buttonBox(l.items[4].center().x(), l.items[4].top(), QStringLiteral("Dismiss"));
  _buttonRect = button.translated(l.card.topLeft());

  // The flight, over the card and not clipped by it.
  if (!_fractions || !_origin || !_target) return;
  FlightInputs in;
  in.t = flightValue();
  in.origin = *_origin;
  in.target = *_target;
  in.from = std::clamp(_fractions->before, 0.0, 1.0);
  in.to = std::clamp(_fractions->after, 0.0, 1.0);
  in.count = particleCount();
  in.boxHeight = l.card.height();
  const double fade = flightFade(in.t);
  if (fade <= 0) return;
  const QColor light = lerpColor(_accent, Qt::white, 0.45);
  const double h = in.target.height();
  for (const FlightParticle& pt : flightParticles(in)) {
    const double r = pt.radius;
    if (pt.phase == FlightParticle::Phase::flying) {
      p.setOpacity(e * 0.3 * fade);
      p.setPen(QPen(_accent, 0.9 * r, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(pt.tail, pt.head);
      p.setOpacity(e);
      paintSoftCircle(p, pt.head, 2.4 * r, _accent, 0.3 * pt.twinkle * fade, 1.4 * r);
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(_accent, 0.95 * fade));
      p.drawEllipse(pt.head, r, r);
      p.setBrush(withAlpha(light, std::clamp(0.95 * pt.twinkle * fade, 0.0, 1.0)));
      p.drawEllipse(pt.head, 0.5 * r, 0.5 * r);
    } else if (pt.phase == FlightParticle::Phase::landed && pt.flash > 0) {
      p.setOpacity(e);
      paintSoftCircle(p, pt.landing, (0.6 + 0.5 * pt.flash) * h, light,
                      std::clamp(0.4 * pt.flash * pt.twinkle * fade, 0.0, 1.0), h / 2);
    }
  }
}

// ---- LevelUpDialog ----

LevelUpDialog::LevelUpDialog(QWidget* context, CategoryLevel level)
    : CelebrationOverlay(context, 0.6), _level(level) {
  setObjectName(QStringLiteral("LevelUpDialog"));
  setAccessibleName(QStringLiteral("Level up!"));
  runFrames(kConfettiMs + 32);
  _autoClose = appClock().singleShot(Millis(kAutoCloseMs), [this] { dismiss(); });
}

QString LevelUpDialog::levelLine() const {
  return LevelTierX::displayName(_level.tier) + QStringLiteral(" - Level ") + QString::number(_level.level);
}

double LevelUpDialog::confettiValue() const {
  return std::clamp(static_cast<double>(age()) / kConfettiMs, 0.0, 1.0);
}

void LevelUpDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintBarrier(p);
  const ThemeColors& c = themeColors();
  const double e = entrance();
  p.setOpacity(e);

  // Confetti over the whole window, under the card.
  const double t = confettiValue();
  const double opacity = confettiOpacity(t);
  if (opacity > 0) {
    p.save();
    p.setOpacity(e * opacity);
    p.setPen(Qt::NoPen);
    for (const ConfettiParticle& piece : confettiParticles()) {
      const double py = (piece.startY + piece.speedY * t) * height();
      if (py > height() + 20) continue;
      const double px = (piece.startX + piece.speedX * t) * width();
      p.save();
      p.translate(px, py);
      p.rotate((piece.angle + piece.spin * t) * 180 / std::numbers::pi);
      p.setBrush(QColor::fromRgba(piece.color));
      if (piece.rectangle) p.drawRect(QRectF(-piece.size / 2, -piece.size / 4, piece.size, piece.size / 2));
      else p.drawEllipse(QPointF(0, 0), 0.4 * piece.size, 0.4 * piece.size);
      p.restore();
    }
    p.restore();
  }

  const double cardWidth = std::min(360.0, std::max(200.0, width() - 2 * kMargin));
  const double heights[5] = {56, QFontMetricsF(panelFont(28, QFont::ExtraBold)).height(),
                             QFontMetricsF(panelFont(22, QFont::Black)).height(),
                             QFontMetricsF(panelFont(15)).height(), 40};
  const double gaps[5] = {8, 4, 2, 16, 0};
  double cardHeight = kPadding + 16;
  for (int i = 0; i < 5; ++i) cardHeight += heights[i] + gaps[i];
  const QRectF card((width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight);
  paintCard(p, card);
  double y = card.top() + kPadding;
  const QColor green = QColor::fromRgba(kGreen);
  for (int i = 0; i < 5; ++i) {
    const QRectF box(card.left() + kPadding, y, cardWidth - 2 * kPadding, heights[i]);
    switch (i) {
      case 0:
        p.setPen(green);
        p.setFont(materialIconFont(56));
        p.drawText(box, Qt::AlignCenter, QString(QChar(kTrophyGlyph)));
        break;
      case 1:
        p.setPen(c.onSurface);
        p.setFont(panelFont(28, QFont::ExtraBold));
        p.drawText(box, Qt::AlignCenter, QStringLiteral("Level up!"));
        break;
      case 2:
        p.setPen(green);
        p.setFont(panelFont(22, QFont::Black));
        p.drawText(box, Qt::AlignCenter, levelLine());
        break;
      case 3:
        p.setPen(c.onSurfaceVariant);
        p.setFont(panelFont(15));
        p.drawText(box, Qt::AlignCenter, QStringLiteral("Study"));
        break;
      case 4:
        _buttonRect = buttonBox(box.center().x(), box.top(), QStringLiteral("Nice"));
        paintTextButton(p, _buttonRect, QStringLiteral("Nice"), green);
        break;
    }
    y += heights[i] + gaps[i];
  }
}

}  // namespace pm
