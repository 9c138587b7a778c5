#include "features/timer/domain/remote_state_rules.h"

#include <QStringList>

#include <limits>

namespace pm {

std::optional<QString> remoteStateProblem(const RemoteTimerState& r, const std::optional<QString>& user, qint64 now) {
  if (!user || r.user != *user) return QStringLiteral("not the signed-in user's");
  static const QStringList statuses{QStringLiteral("idle"), QStringLiteral("paused"), QStringLiteral("running"),
                                    QStringLiteral("completed")};
  if (!statuses.contains(r.status)) return QStringLiteral("unknown status");
  if (r.mode != QLatin1String("chrono") && r.mode != QLatin1String("timer")) return QStringLiteral("unknown mode");
  if (r.totalSeconds < 0 || r.elapsedSeconds < 0 || r.startedAtEpoch < 0 || r.publishedAtEpoch < 0 ||
      r.totalSeconds > std::numeric_limits<int>::max())
    return QStringLiteral("value out of range");
  if (r.status == QLatin1String("running") && r.mode == QLatin1String("timer") && r.totalSeconds <= 0)
    return QStringLiteral("countdown without length");
  if (r.startedAtEpoch > now + kAllowedSkewSeconds || r.publishedAtEpoch > now + kAllowedSkewSeconds)
    return QStringLiteral("instant in the future");
  return std::nullopt;
}

}  // namespace pm
