#include "platform/usage_tracker_channel.h"

#include "core/utils/error.h"
#include "core/utils/log.h"
#include "platform/method_channel.h"

#include <QVariantList>
#include <QVariantMap>

namespace pm {

Task<bool> UsageTrackerChannel::setup() {
  const QVariant answer = co_await MethodChannel(kUsageTrackerChannel).invokeMethod(QStringLiteral("setup"));
  co_return answer.isValid() && !answer.isNull() && answer.toBool();
}

namespace {
bool isNumber(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

QList<UsageSegment> segmentsOf(const QVariant& answer) {
  QList<UsageSegment> out;
  if (answer.typeId() != QMetaType::QVariantList) return out;
  for (const QVariant& entry : answer.toList()) {
    if (entry.typeId() != QMetaType::QVariantList) continue;
    const QVariantList items = entry.toList();
    if (items.size() != 3 || items[0].typeId() != QMetaType::QString || !isNumber(items[1]) || !isNumber(items[2]))
      continue;
    out.append(UsageSegment{items[0].toString(), items[1].toDouble(), items[2].toDouble()});
  }
  return out;
}
QList<ActivitySpan> activityOf(const QVariant& answer) {
  QList<ActivitySpan> out;
  if (answer.typeId() != QMetaType::QVariantList) return out;
  for (const QVariant& entry : answer.toList()) {
    if (entry.typeId() != QMetaType::QVariantList) continue;
    const QVariantList items = entry.toList();
    if (items.size() != 2 || !isNumber(items[0]) || !isNumber(items[1])) continue;
    out.append(ActivitySpan{items[0].toDouble(), items[1].toDouble()});
  }
  return out;
}
}  // namespace

Task<QList<UsageSegment>> UsageTrackerChannel::getSegments(QString date) {
  try {
    QVariantMap arguments;
    arguments.insert(QStringLiteral("date"), date);
    const QVariant answer =
        co_await MethodChannel(kUsageTrackerChannel).invokeMethod(QStringLiteral("getSegments"), arguments);
    co_return segmentsOf(answer);
  } catch (...) {
    logLine(QStringLiteral("[usage] getSegments error: ") + describeException(std::current_exception()));
  }
  co_return QList<UsageSegment>{};
}

Task<QList<ActivitySpan>> UsageTrackerChannel::getActivity(QString date) {
  try {
    QVariantMap arguments;
    arguments.insert(QStringLiteral("date"), date);
    const QVariant answer =
        co_await MethodChannel(kUsageTrackerChannel).invokeMethod(QStringLiteral("getActivity"), arguments);
    co_return activityOf(answer);
  } catch (...) {
    logLine(QStringLiteral("[usage] getActivity error: ") + describeException(std::current_exception()));
  }
  co_return QList<ActivitySpan>{};
}

}  // namespace pm
