#include "features/group/presentation/member_avatar_slot.h"

#include "core/theme/app_theme.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace pm {

namespace {

// The initial on a tinted disc, ringed in the colour of a live category.
class InitialAvatar : public QWidget {
 public:
  InitialAvatar(const GroupMember& member, double radius, QWidget* parent)
      : QWidget(parent), _initial(member.initial()), _radius(radius), _status(member.activeStatus) {
    const int side = int(std::ceil(radius * 2)) + 2;
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("memberAvatar"));
    setAccessibleName(member.username);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ThemeColors& c = themeColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    p.setPen(_status ? QPen(QColor::fromRgba(TrackingCategoryX::color(*_status)), 1.5) : Qt::NoPen);
    p.setBrush(c.primaryContainer);
    p.drawEllipse(centre, _radius, _radius);
    QFont f = AppTheme::current().font(TextStyle::labelSmall, QFont::Bold);
    f.setPixelSize(std::max(6, int(_radius * 0.95)));
    p.setFont(f);
    p.setPen(c.onPrimaryContainer);
    p.drawText(QRectF(centre.x() - _radius, centre.y() - _radius, 2 * _radius, 2 * _radius), Qt::AlignCenter,
               _initial);
  }

 private:
  QString _initial;
  double _radius;
  std::optional<TrackingCategory> _status;
};

}  // namespace

QWidget* makeMemberAvatar(const GroupMember& member, double radius, QWidget* parent) {
  return new InitialAvatar(member, radius, parent);
}

}  // namespace pm
