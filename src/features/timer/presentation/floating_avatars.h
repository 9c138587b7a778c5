#pragma once

#include "core/async/clock.h"
#include "core/domain/category_level.h"
#include "core/domain/focus_mode.h"
#include "core/widgets/user_avatar.h"
#include "features/auth/domain/app_user.h"
#include "features/group/domain/group_member.h"
#include "features/timer/presentation/floating_physics.h"

#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pm {

class ImageCache;
class ProviderContainer;

// A study link as drawn: its level is the highest of the groups that hold both users.
struct AvatarLink {
  QString fromUser;
  QString toUser;
  std::optional<CategoryLevel> level;
  bool mine = false;  // starts at the signed-in user
  bool operator==(const AvatarLink&) const = default;
};

struct FloatingAvatarsInputs {
  std::vector<GroupMember> members;  // studying now, without the user
  std::optional<AppUser> me;         // while the user's own timer runs
  FocusMode focusMode = FocusMode::normal;
  QString myMood;
  int myElapsedSeconds = 0;
  QHash<QString, int> secondsByUser;  // today's study per user id
  std::vector<AvatarLink> links;
  QSet<QString> excludedUserIds;
  bool operator==(const FloatingAvatarsInputs&) const = default;
};

// One avatar of the cloud.
struct FloatingItem {
  QString key;  // "me" for the user, else the user id
  QString userId;
  bool isMe = false;
  AvatarLook look;
  std::optional<QString> mood;
  QString sessionText;
  QString todayText;
  bool excluded = false;
  bool operator==(const FloatingItem&) const = default;
};

// The user first (while running), then the members in order.
std::vector<FloatingItem> floatingItems(const FloatingAvatarsInputs& inputs);

// How a link is stroked: wider and brighter for higher tiers and for the user's own; dashed without a
// tier; glowing from platinum up and for the user's own.
struct LinkStroke {
  double width = 0;
  double opacity = 0;
  bool dashed = false;
  bool glow = false;
  double glowWidth = 0;
  double glowOpacity = 0;
};
LinkStroke linkStroke(int tierIndex, int level, bool mine);
LinkStroke linkStroke(const AvatarLink& link);

// The people studying right now as avatars drifting over the area, with lines for study links. A tap
// on someone else's avatar toggles a link with them; a tap on one's own scatters the others.
class FloatingAvatars : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTickMs = 16;
  static constexpr double kRadius = 26;

  explicit FloatingAvatars(QWidget* parent = nullptr, ProviderContainer* container = nullptr);
  ~FloatingAvatars() override;

  void setInputs(FloatingAvatarsInputs inputs);
  const FloatingAvatarsInputs& inputs() const { return _inputs; }
  void setOnToggleLink(std::function<void(const QString&)> onToggleLink) {
    _onToggleLink = std::move(onToggleLink);
  }
  // The fade-in of the opening panel.
  void setOpacity(double opacity);

  const std::vector<FloatingItem>& items() const { return _items; }
  FloatingPhysics& physics() { return _physics; }
  // A body's centre in pixels; none without a body.
  std::optional<QPointF> centreOf(const QString& key) const;
  // One frame: the step since the last tick and a redraw when something moved.
  void tick();
  // Draws a frame (links, avatars, moods) with the painter (the widget's paint and the benchmark).
  void paintFrame(QPainter& painter);
  // Acts as a tap at a point: the topmost avatar under it, if any.
  void tapAt(QPointF point);

  QSize sizeHint() const override { return {200, 80}; }
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Sprite {
    QPixmap avatar;  // avatar and its text line; the avatar's centre at `anchor`
    QPointF anchor;
    QPixmap mood;  // null without a mood
  };
  QString keyOf(const QString& userId) const;
  std::optional<size_t> itemAt(QPointF point) const;
  void onLinksChanged(const std::vector<AvatarLink>& before, const std::vector<AvatarLink>& after);
  const Sprite& spriteFor(size_t index);
  void dropSprites() { _sprites.clear(); }
  std::vector<std::pair<QString, QString>> linkKeys() const;

  std::shared_ptr<ImageCache> _images;
  FloatingAvatarsInputs _inputs;
  std::vector<FloatingItem> _items;
  std::vector<std::optional<Sprite>> _sprites;
  FloatingPhysics _physics;
  std::function<void(const QString&)> _onToggleLink;
  std::unique_ptr<Timer> _ticker;
  qint64 _lastTickMs = -1;
  double _opacity = 1;
  std::optional<QPointF> _pressAt;
};

}  // namespace pm
