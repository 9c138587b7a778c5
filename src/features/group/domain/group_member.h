#pragma once

// GroupMember lives with the other group records.
#include "features/group/domain/group_records.h"
