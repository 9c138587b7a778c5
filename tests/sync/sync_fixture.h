#pragma once

// The sync tests' set-up: the development server with signed-in clients, and devices with every synced
// box open.
#include "core/store/open_box_safe.h"
#include "features/home/domain/category_settings.h"
#include "features/planning/domain/exam_block.h"
#include "features/planning/domain/planned_hours.h"
#include "features/planning/domain/topic.h"
#include "features/screen_time/domain/app_category.h"
#include "features/screen_time/domain/app_usage_record.h"
#include "features/screen_time/domain/sleep_record.h"
#include "features/timer/data/default_session_repository.h"
#include "features/timer/domain/saved_location.h"
#include "features/timer/domain/session.h"
#include "support/backend_test.h"
#include "support/sync_device.h"
#include "support/test_env.h"
