#include "features/group/presentation/member_avatar.h"

namespace pm {

AvatarLook memberAvatarLook(const GroupMember& member, double radius) {
  QColor background = QColor::fromRgba(0xFF4CAF50);
  background.setAlphaF(0.6f);
  return AvatarLook{.imageUrl = member.avatarUrl,
                    .initials = member.initial(),
                    .radius = radius,
                    .background = background,
                    .status = member.activeStatus,
                    .focusMode = member.focusMode};
}

AvatarLook userAvatarLook(const AppUser& user, double radius, std::optional<TrackingCategory> status,
                          std::optional<FocusMode> focusMode) {
  return AvatarLook{.imageUrl = user.avatarUrl,
                    .initials = user.initial(),
                    .radius = radius,
                    .background = std::nullopt,
                    .status = status,
                    .focusMode = focusMode};
}

MemberAvatar::MemberAvatar(const GroupMember& member, double radius, QWidget* parent,
                           ProviderContainer* container)
    : UserAvatar(memberAvatarLook(member, radius), parent, container), _radius(radius) {
  setObjectName(QStringLiteral("memberAvatar"));
}

void MemberAvatar::setMember(const GroupMember& member) { setLook(memberAvatarLook(member, _radius)); }

}  // namespace pm
