#pragma once

#include "core/di/di.h"
#include "features/screen_time/domain/categorized_usage.h"
#include "features/screen_time/domain/usage_breakdown.h"

#include <QDate>
#include <QDateTime>

namespace pm {

// "d/M" without leading zeros.
QString shortDate(const QDate& date);

// The bars of the usage-over-time chart: twelve weeks, seven days or the hours of one logical day.
extern const FutureProviderFamily<UsageBreakdown, UsageView> usageBreakdownProvider;

}  // namespace pm
