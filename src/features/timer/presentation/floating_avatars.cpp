#include "features/timer/presentation/floating_avatars.h"

#include "core/async/clock.h"
#include "core/di/container_or.h"
#include "core/extensions/seconds_format.h"
#include "core/theme/app_theme.h"
#include "core/widgets/image_cache.h"
#include "core/widgets/ui_helpers.h"
#include "features/group/presentation/member_avatar.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pm {

namespace {

constexpr QRgb kLinkGreen = 0xFF4CAF50;
constexpr QRgb kExcludedRed = 0xFFF44336;
constexpr char16_t kExcludedGlyph = 0xE14B;  // Material Icons "block"
constexpr double kTextGap = 4;
constexpr double kTextHeight = 14;
constexpr double kMoodMaxWidth = 120;
constexpr double kTapSlop = 8;

QFont smallFont(int weight) {
  QFont f = AppTheme::current().font(TextStyle::bodySmall, weight, 0);
  f.setPixelSize(10);
  return f;
}

}  // namespace

std::vector<FloatingItem> floatingItems(const FloatingAvatarsInputs& in) {
  std::vector<FloatingItem> items;
  items.reserve(in.members.size() + 1);
  if (in.me) {
    FloatingItem me;
    me.key = QStringLiteral("me");
    me.userId = in.me->id;
    me.isMe = true;
    me.look = userAvatarLook(*in.me, FloatingAvatars::kRadius, TrackingCategory::study, in.focusMode);
    if (!in.myMood.isEmpty()) me.mood = in.myMood;
    if (in.myElapsedSeconds >= 1) me.sessionText = SecondsFormat::secondsToHourMin(in.myElapsedSeconds);
    const int today = in.secondsByUser.value(in.me->id, 0);
    if (today >= 1) me.todayText = SecondsFormat::secondsToHourMin(today);
    items.push_back(std::move(me));
  }
  for (const GroupMember& m : in.members) {
    FloatingItem item;
    item.key = m.userId;
    item.userId = m.userId;
    item.look = memberAvatarLook(m, FloatingAvatars::kRadius);
    item.mood = m.mood;
    if (m.sessionElapsedSec && *m.sessionElapsedSec >= 1)
      item.sessionText = SecondsFormat::toHourMin(*m.sessionElapsedSec / 60);
    const int today = in.secondsByUser.value(m.userId, 0);
    if (today >= 1) item.todayText = SecondsFormat::toHourMin(today / 60);
    item.excluded = in.excludedUserIds.contains(m.userId);
    items.push_back(std::move(item));
  }
  return items;
}

LinkStroke linkStroke(int tierIndex, int level, bool mine) {
  LinkStroke s;
  s.width = 1.5 + 0.7 * tierIndex + 0.12 * std::min(level, 30) + (mine ? 1.2 : 0);
  s.opacity = std::clamp(0.35 + 0.13 * tierIndex + (mine ? 0.3 : 0), 0.0, 1.0);
  s.dashed = tierIndex == 0;
  s.glow = tierIndex >= 3 || mine;
  s.glowWidth = s.width + 4;
  s.glowOpacity = mine ? 0.5 : 0.35;
  return s;
}

LinkStroke linkStroke(const AvatarLink& link) {
  const int tier = link.level ? LevelTierX::index(link.level->tier) : 0;
  return linkStroke(tier, link.level ? link.level->level : 0, link.mine);
}

FloatingAvatars::FloatingAvatars(QWidget* parent, ProviderContainer* container)
    : QWidget(parent), _images(containerOr(container).read(imageCacheProvider)) {
  setObjectName(QStringLiteral("floatingAvatars"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  connect(_images.get(), &ImageCache::changed, this, [this] {
    dropSprites();
    update();
  });
}

FloatingAvatars::~FloatingAvatars() = default;

void FloatingAvatars::setInputs(FloatingAvatarsInputs inputs) {
  if (inputs == _inputs) return;
  const std::vector<AvatarLink> before = std::move(_inputs.links);
  _inputs = std::move(inputs);
  std::vector<FloatingItem> items = floatingItems(_inputs);
  if (items != _items) {
    _items = std::move(items);
    _sprites.assign(_items.size(), std::nullopt);
    QSet<QString> keys;
    for (const FloatingItem& item : _items) {
      keys.insert(item.key);
      _physics.bodyFor(item.key);
    }
    _physics.retain(keys);
  }
  if (before != _inputs.links) onLinksChanged(before, _inputs.links);
  update();
}

void FloatingAvatars::setOpacity(double opacity) {
  if (opacity == _opacity) return;
  _opacity = opacity;
  update();
}

QString FloatingAvatars::keyOf(const QString& userId) const {
  return _inputs.me && userId == _inputs.me->id ? QStringLiteral("me") : userId;
}

std::vector<std::pair<QString, QString>> FloatingAvatars::linkKeys() const {
  std::vector<std::pair<QString, QString>> keys;
  keys.reserve(_inputs.links.size());
  for (const AvatarLink& l : _inputs.links) keys.emplace_back(keyOf(l.fromUser), keyOf(l.toUser));
  return keys;
}

void FloatingAvatars::onLinksChanged(const std::vector<AvatarLink>& before,
                                     const std::vector<AvatarLink>& after) {
  auto same = [](const AvatarLink& a, const AvatarLink& b) {
    return (a.fromUser == b.fromUser && a.toUser == b.toUser) ||
           (a.fromUser == b.toUser && a.toUser == b.fromUser);
  };
  auto in = [&](const AvatarLink& l, const std::vector<AvatarLink>& list) {
    return std::any_of(list.begin(), list.end(), [&](const AvatarLink& o) { return same(l, o); });
  };
  for (const AvatarLink& l : after)
    if (!in(l, before))
      _physics.kickPair(keyOf(l.fromUser), keyOf(l.toUser), 90, double(width()), double(height()));
  for (const AvatarLink& l : before)
    if (!in(l, after))
      _physics.kickPair(keyOf(l.fromUser), keyOf(l.toUser), -90, double(width()), double(height()));
}

std::optional<QPointF> FloatingAvatars::centreOf(const QString& key) const {
  const FloatingBody* b = _physics.find(key);
  if (!b) return std::nullopt;
  return QPointF(b->pos.x() * double(width()), b->pos.y() * double(height()));
}

void FloatingAvatars::tick() {
  const qint64 now = appClock().nowMs();
  const double dt =
      _lastTickMs < 0 ? 0 : std::clamp((now - _lastTickMs) / 1000.0, 0.0, FloatingPhysics::kMaxDt);
  _lastTickMs = now;
  if (dt <= 0 || _physics.empty()) return;
  if (_physics.step(dt, double(width()), double(height()), linkKeys())) update();
}

void FloatingAvatars::showEvent(QShowEvent*) {
  // Ticks only while shown: a closed panel costs nothing.
  _lastTickMs = -1;
  _ticker = appClock().periodic(Millis(kTickMs), [this] { tick(); });
}

void FloatingAvatars::hideEvent(QHideEvent*) { _ticker.reset(); }

void FloatingAvatars::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) dropSprites();
  QWidget::changeEvent(event);
}

const FloatingAvatars::Sprite& FloatingAvatars::spriteFor(size_t index) {
  if (_sprites.size() != _items.size()) _sprites.assign(_items.size(), std::nullopt);
  std::optional<Sprite>& slot = _sprites[index];
  if (slot) return *slot;
  const FloatingItem& item = _items[index];
  const ThemeColors& c = themeColors();
  const qreal dpr = devicePixelRatioF();
  Sprite sprite;

  // The avatar, its marks and the line under it.
  const QFont strong = smallFont(QFont::DemiBold);
  const QFont plain = smallFont(QFont::Normal);
  const bool both = !item.sessionText.isEmpty() && !item.todayText.isEmpty();
  const QString first = item.sessionText + (both ? QStringLiteral(" · ") : QString());
  const double textWidth =
      QFontMetricsF(strong).horizontalAdvance(first) + QFontMetricsF(plain).horizontalAdvance(item.todayText);
  const bool hasText = textWidth > 0;
  const double side = 2 * (kRadius + avatar_geometry::kBadgeOverlap);
  const double w = std::ceil(std::max(side, textWidth + 4));
  const double h = std::ceil(side + (hasText ? kTextGap + kTextHeight : 0));
  sprite.anchor = {w / 2, side / 2};
  sprite.avatar = QPixmap(QSize(qCeil(w * dpr), qCeil(h * dpr)));
  sprite.avatar.setDevicePixelRatio(dpr);
  sprite.avatar.fill(Qt::transparent);
  {
    QPainter p(&sprite.avatar);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(item.excluded ? 0.55 : 1.0);
    paintUserAvatar(p, sprite.anchor, item.look, _images->image(item.look.imageUrl));
    p.setOpacity(1);
    if (item.excluded) {
      const QRectF disc(sprite.anchor.x() - kRadius - avatar_geometry::kBadgeOverlap,
                        sprite.anchor.y() - kRadius - avatar_geometry::kBadgeOverlap, 14, 14);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(kExcludedRed));
      p.drawEllipse(disc);
      IconRef::material(MaterialIcon(kExcludedGlyph)).paint(p, disc.adjusted(2, 2, -2, -2), Qt::white);
    }
    if (hasText) {
      double x = (w - textWidth) / 2;
      const double y = side + kTextGap;
      const QColor subdued = c.onSurfaceVariant;
      p.setFont(strong);
      p.setPen(subdued);
      const double firstWidth = QFontMetricsF(strong).horizontalAdvance(first);
      p.drawText(QRectF(x, y, firstWidth + 1, kTextHeight), Qt::AlignLeft | Qt::AlignVCenter, first);
      x += firstWidth;
      p.setFont(plain);
      p.setPen(withAlpha(subdued, 0.5));
      p.drawText(QRectF(x, y, w - x, kTextHeight), Qt::AlignLeft | Qt::AlignVCenter, item.todayText);
    }
  }

  // The mood in its chip.
  if (item.mood && !item.mood->isEmpty()) {
    const QFont font = smallFont(QFont::Normal);
    const QFontMetricsF fm(font);
    const double pad = 6;
    const QRectF textBox = fm.boundingRect(QRectF(0, 0, kMoodMaxWidth - 2 * pad, 200),
                                           Qt::AlignHCenter | Qt::TextWordWrap, *item.mood);
    const double cw = std::ceil(std::min(kMoodMaxWidth, textBox.width() + 2 * pad));
    const double ch = std::ceil(std::min(textBox.height(), 4 * fm.lineSpacing()) + 2 * 4);
    sprite.mood = QPixmap(QSize(qCeil(cw * dpr), qCeil(ch * dpr)));
    sprite.mood.setDevicePixelRatio(dpr);
    sprite.mood.fill(Qt::transparent);
    QPainter p(&sprite.mood);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(c.surfaceContainerHighest, 0.85));
    p.drawRoundedRect(QRectF(0, 0, cw, ch), 8, 8);
    p.setFont(font);
    p.setPen(c.onSurfaceVariant);
    p.drawText(QRectF(pad, 4, cw - 2 * pad, ch - 8), Qt::AlignCenter | Qt::TextWordWrap, *item.mood);
  }
  slot = std::move(sprite);
  return *slot;
}

void FloatingAvatars::paintFrame(QPainter& p) {
  if (_items.empty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(_opacity);

  // Links under the avatars.
  const QColor green = QColor::fromRgba(kLinkGreen);
  for (const AvatarLink& link : _inputs.links) {
    const std::optional<QPointF> from = centreOf(keyOf(link.fromUser));
    const std::optional<QPointF> to = centreOf(keyOf(link.toUser));
    if (!from || !to) continue;
    const LinkStroke s = linkStroke(link);
    const QLineF line(*from, *to);
    if (s.glow) {
      // No blur in QPainter: three widening strokes of falling strength stand in for it.
      for (int k = 2; k >= 0; --k) {
        QPen glow(withAlpha(green, s.glowOpacity / 3.0), s.glowWidth + 4.0 * k, Qt::SolidLine, Qt::RoundCap);
        p.setPen(glow);
        p.drawLine(line);
      }
    }
    QPen pen(withAlpha(green, s.opacity), s.width, Qt::SolidLine, Qt::RoundCap);
    if (s.dashed) pen.setDashPattern({6.0 / s.width, 4.0 / s.width});
    p.setPen(pen);
    p.drawLine(line);
  }

  // Avatars, then the moods above them.
  std::vector<std::pair<QPointF, const QPixmap*>> moods;
  for (size_t i = 0; i < _items.size(); ++i) {
    const std::optional<QPointF> centre = centreOf(_items[i].key);
    if (!centre) continue;
    const Sprite& sprite = spriteFor(i);
    p.drawPixmap(*centre - sprite.anchor, sprite.avatar);
    if (!sprite.mood.isNull()) {
      const QSizeF size = sprite.mood.deviceIndependentSize();
      const double bottom = centre->y() - kRadius - 0.05 * size.height();
      moods.emplace_back(QPointF(centre->x() - size.width() / 2, bottom - size.height()), &sprite.mood);
    }
  }
  for (const auto& [at, pixmap] : moods) p.drawPixmap(at, *pixmap);
  p.restore();
}

void FloatingAvatars::paintEvent(QPaintEvent*) {
  if (_items.empty() || _opacity <= 0) return;
  QPainter p(this);
  paintFrame(p);
}

std::optional<size_t> FloatingAvatars::itemAt(QPointF point) const {
  // The last drawn is on top.
  for (size_t i = _items.size(); i-- > 0;) {
    const std::optional<QPointF> centre = centreOf(_items[i].key);
    if (centre && QLineF(*centre, point).length() <= kRadius) return i;
  }
  return std::nullopt;
}

void FloatingAvatars::tapAt(QPointF point) {
  const std::optional<size_t> index = itemAt(point);
  if (!index) return;
  {
    const FloatingItem* it = &_items[*index];
    if (it->isMe) {
      _physics.pushOthersAway(it->key, double(width()), double(height()));
    } else if (_onToggleLink) {
      const QString userId = it->userId;
      _onToggleLink(userId);
    }
  }
}

void FloatingAvatars::mousePressEvent(QMouseEvent* event) {
  // A press beside the avatars belongs to the panel (it takes the focus from the mood field).
  if (!itemAt(event->position())) {
    event->ignore();
    return;
  }
  _pressAt = event->position();
  event->accept();
}

void FloatingAvatars::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressAt) {
    event->ignore();
    return;
  }
  if (_pressAt && QLineF(*_pressAt, event->position()).length() <= kTapSlop) tapAt(event->position());
  _pressAt.reset();
  event->accept();
}

}  // namespace pm
