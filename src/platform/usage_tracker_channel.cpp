#include "platform/usage_tracker_channel.h"

#include "core/utils/error.h"
#include "core/utils/log.h"
#include "platform/method_channel.h"

#include <QVariantList>
#include <QVariantMap>

namespace pm {

namespace {

bool isNumber(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

bool isAbsent(const QVariant& v) { return !v.isValid() || v.isNull(); }

// A wrong kind of answer is a failure like any other: the caller logs it and answers empty.
class WrongKind : public Error {
 public:
  explicit WrongKind(const QString& expected)
      : Error(QStringLiteral("unexpected answer (expected ") + expected + QLatin1Char(')')) {}
};

QVariantList listOf(const QVariant& answer) {
  if (isAbsent(answer)) return {};
  if (answer.typeId() != QMetaType::QVariantList) throw WrongKind(QStringLiteral("a list"));
  return answer.toList();
}

QList<UsageSegment> segmentsOf(const QVariant& answer) {
  QList<UsageSegment> out;
  for (const QVariant& entry : listOf(answer)) {
    if (entry.typeId() != QMetaType::QVariantList) continue;
    const QVariantList items = entry.toList();
    if (items.size() != 3 || items[0].typeId() != QMetaType::QString || !isNumber(items[1]) || !isNumber(items[2]))
      continue;
    out.append(UsageSegment{items[0].toString(), items[1].toDouble(), items[2].toDouble()});
  }
  return out;
}

QList<ActivitySpan> spansOf(const QVariant& answer) {
  QList<ActivitySpan> out;
  for (const QVariant& entry : listOf(answer)) {
    if (entry.typeId() != QMetaType::QVariantList) continue;
    const QVariantList items = entry.toList();
    if (items.size() != 2 || !isNumber(items[0]) || !isNumber(items[1])) continue;
    out.append(ActivitySpan{items[0].toDouble(), items[1].toDouble()});
  }
  return out;
}

QMap<QString, double> usageOf(const QVariant& answer) {
  QMap<QString, double> out;
  if (isAbsent(answer)) return out;
  if (answer.typeId() != QMetaType::QVariantMap) throw WrongKind(QStringLiteral("a map"));
  const QVariantMap map = answer.toMap();
  for (auto it = map.begin(); it != map.end(); ++it)
    if (isNumber(it.value())) out.insert(it.key(), it.value().toDouble());
  return out;
}

void logFailure(const char* method) {
  logLine(QStringLiteral("[usage] ") + QLatin1String(method) + QStringLiteral(" error: ") +
          describeException(std::current_exception()));
}

QVariantMap dateArgument(const QString& date) {
  QVariantMap arguments;
  // An empty key asks for today: the host reads a null date as its own calendar date.
  arguments.insert(QStringLiteral("date"), date.isEmpty() ? QVariant() : QVariant(date));
  return arguments;
}

QVariantMap keyArgument(const QString& bundleId) {
  QVariantMap arguments;
  arguments.insert(QStringLiteral("bundleId"), bundleId);
  return arguments;
}

}  // namespace

Task<bool> UsageTrackerChannel::setup() {
  const QVariant answer = co_await MethodChannel(kUsageTrackerChannel).invokeMethod(QStringLiteral("setup"));
  co_return !isAbsent(answer) && answer.toBool();
}

Task<bool> UsageTrackerChannel::isRunning() {
  const QVariant answer = co_await MethodChannel(kUsageTrackerChannel).invokeMethod(QStringLiteral("isRunning"));
  co_return !isAbsent(answer) && answer.toBool();
}

Task<QMap<QString, double>> UsageTrackerChannel::getUsage() {
  try {
    const QVariant answer =
        co_await MethodChannel(kUsageTrackerChannel).invokeMethod(QStringLiteral("getUsage"), dateArgument({}));
    co_return usageOf(answer);
  } catch (...) {
    logFailure("getUsage");
  }
  co_return QMap<QString, double>{};
}

Task<QList<UsageSegment>> UsageTrackerChannel::getSegments(QString date) {
  try {
    const QVariant answer =
        co_await MethodChannel(kUsageTrackerChannel).invokeMethod(QStringLiteral("getSegments"), dateArgument(date));
    co_return segmentsOf(answer);
  } catch (...) {
    logFailure("getSegments");
  }
  co_return QList<UsageSegment>{};
}

Task<QList<ActivitySpan>> UsageTrackerChannel::getActivity(QString date) {
  try {
    const QVariant answer =
        co_await MethodChannel(kUsageTrackerChannel).invokeMethod(QStringLiteral("getActivity"), dateArgument(date));
    co_return spansOf(answer);
  } catch (...) {
    logFailure("getActivity");
  }
  co_return QList<ActivitySpan>{};
}

Task<std::optional<QString>> UsageTrackerChannel::getAppName(QString bundleId) {
  const QVariant answer =
      co_await MethodChannel(kUsageTrackerChannel).invokeMethod(QStringLiteral("getAppName"), keyArgument(bundleId));
  if (answer.typeId() != QMetaType::QString) co_return std::nullopt;
  co_return answer.toString();
}

Task<std::optional<QByteArray>> UsageTrackerChannel::getAppIcon(QString bundleId) {
  const QVariant answer =
      co_await MethodChannel(kUsageTrackerChannel).invokeMethod(QStringLiteral("getAppIcon"), keyArgument(bundleId));
  if (answer.typeId() != QMetaType::QByteArray) co_return std::nullopt;
  co_return answer.toByteArray();
}

}  // namespace pm
