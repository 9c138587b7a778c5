#pragma once

#include "core/widgets/user_avatar.h"
#include "features/auth/domain/app_user.h"
#include "features/group/domain/group_member.h"

namespace pm {

// A membership's avatar: its image or initial on green at 60 %, its live category and focus-mode ring.
AvatarLook memberAvatarLook(const GroupMember& member, double radius);
// The signed-in user's avatar: the image or the initial on the theme's container colour.
AvatarLook userAvatarLook(const AppUser& user, double radius,
                          std::optional<TrackingCategory> status = std::nullopt,
                          std::optional<FocusMode> focusMode = std::nullopt);

class MemberAvatar : public UserAvatar {
  Q_OBJECT
 public:
  MemberAvatar(const GroupMember& member, double radius, QWidget* parent = nullptr,
               ProviderContainer* container = nullptr);
  void setMember(const GroupMember& member);

 private:
  double _radius;
};

}  // namespace pm
