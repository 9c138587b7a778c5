#pragma once

#include "features/group/domain/group_records.h"

class QWidget;

namespace pm {

// The member's avatar of the given radius, as every group view draws it.
QWidget* makeMemberAvatar(const GroupMember& member, double radius, QWidget* parent = nullptr);

}  // namespace pm
