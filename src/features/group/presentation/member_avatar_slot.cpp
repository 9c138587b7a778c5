#include "features/group/presentation/member_avatar_slot.h"

#include "features/group/presentation/member_avatar.h"

namespace pm {

QWidget* makeMemberAvatar(const GroupMember& member, double radius, QWidget* parent) {
  auto* avatar = new MemberAvatar(member, radius, parent);
  avatar->setObjectName(QStringLiteral("memberAvatar"));
  avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
  avatar->setFixedSize(avatar->sizeHint());
  return avatar;
}

}  // namespace pm
