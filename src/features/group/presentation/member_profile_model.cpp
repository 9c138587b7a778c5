#include "features/group/presentation/member_profile_model.h"

#include "core/extensions/seconds_format.h"
#include "core/services/pocketbase/client_response_error.h"

namespace pm {

namespace {

GroupRuleKind kindOf(TrackingCategory category) {
  switch (category) {
    case TrackingCategory::study: return GroupRuleKind::focusPerDay;
    case TrackingCategory::screenTime: return GroupRuleKind::screenTimePerDay;
    case TrackingCategory::sleep: return GroupRuleKind::sleepPerDay;
    case TrackingCategory::sport: return GroupRuleKind::sportPerWeek;
  }
  return GroupRuleKind::focusPerDay;
}

qint64 defaultTarget(TrackingCategory category) {
  switch (category) {
    case TrackingCategory::sleep: return 28800;
    case TrackingCategory::screenTime: return 7200;
    case TrackingCategory::study:
    case TrackingCategory::sport: return 3600;
  }
  return 3600;
}

template <size_t N>
std::vector<double> over(const std::array<int, N>& values, double target, double factor = 1) {
  std::vector<double> out;
  out.reserve(N);
  for (const int v : values) out.push_back(v * factor / target);
  return out;
}

}  // namespace

qint64 profileTargetSeconds(TrackingCategory category, const std::vector<GroupRule>& goals) {
  const GroupRuleKind kind = kindOf(category);
  for (const GroupRule& goal : goals) {
    if (GroupRuleKindX::fromRule(goal) != kind) continue;
    return goal.targetValue > 0 ? qint64(goal.targetValue) * 60 : defaultTarget(category);
  }
  return defaultTarget(category);
}

qint64 profileFigureSeconds(TrackingCategory category, const MemberProgress& progress) {
  return progress.currentValue(kindOf(category));
}

double profileDotProgress(TrackingCategory category, const MemberProgress& progress,
                          const std::vector<GroupRule>& goals) {
  const double fraction =
      double(profileFigureSeconds(category, progress)) / double(profileTargetSeconds(category, goals));
  return std::clamp(fraction, 0.0, 4.0);
}

QString profileCategoryLabel(TrackingCategory category) {
  switch (category) {
    case TrackingCategory::study: return QStringLiteral("Study");
    case TrackingCategory::screenTime: return QStringLiteral("Screen Time");
    case TrackingCategory::sleep: return QStringLiteral("Sleep");
    case TrackingCategory::sport: return QStringLiteral("Sport");
  }
  return {};
}

QColor profileCategoryColor(TrackingCategory category) {
  return QColor::fromRgba(TrackingCategoryX::color(category));
}

std::array<ProfileBlock, 4> profileBlocks(const MemberProgress& p, const std::vector<GroupRule>& goals) {
  auto block = [&](TrackingCategory category) {
    ProfileBlock b;
    b.category = category;
    b.color = profileCategoryColor(category);
    b.level = p.levelFor(category);
    b.limit = category == TrackingCategory::screenTime;
    return b;
  };
  std::array<ProfileBlock, 4> out;

  const double study = double(profileTargetSeconds(TrackingCategory::study, goals));
  out[0] = block(TrackingCategory::study);
  out[0].summary = p.studyTodaySeconds < 1 ? QStringLiteral("No study today")
                                           : SecondsFormat::secondsToHourMin(p.studyTodaySeconds);
  out[0].fraction = p.studyTodaySeconds / study;
  out[0].history = over(p.studySecondsByDay, study);
  out[0].unit = HistoryUnit::day;

  const double screen = double(profileTargetSeconds(TrackingCategory::screenTime, goals));
  out[1] = block(TrackingCategory::screenTime);
  out[1].summary = p.screenTimeTodaySeconds < 1
                       ? QStringLiteral("No screen time today")
                       : SecondsFormat::secondsToHourMin(p.screenTimeTodaySeconds) + QStringLiteral(" today");
  out[1].fraction = p.screenTimeTodaySeconds / screen;
  // Screen time is published only by devices that measure it: without a history the card has no dots.
  const bool anyScreen = std::any_of(p.screenTimeSecondsByDay.begin(), p.screenTimeSecondsByDay.end(),
                                     [](int v) { return v > 0; });
  if (anyScreen) out[1].history = over(p.screenTimeSecondsByDay, screen);
  out[1].unit = HistoryUnit::day;

  const double sleep = double(profileTargetSeconds(TrackingCategory::sleep, goals));
  out[2] = block(TrackingCategory::sleep);
  out[2].summary = p.sleepLastNightMinutes < 1
                       ? QStringLiteral("No sleep last night")
                       : SecondsFormat::toHourMin(p.sleepLastNightMinutes) + QStringLiteral(" last night");
  out[2].fraction = p.sleepLastNightMinutes * 60.0 / sleep;
  out[2].history = over(p.sleepMinutesByNight, sleep, 60);
  out[2].unit = HistoryUnit::night;

  const double sport = double(profileTargetSeconds(TrackingCategory::sport, goals));
  out[3] = block(TrackingCategory::sport);
  out[3].summary = p.sportThisWeekSeconds < 1 ? QStringLiteral("No sport this week")
                                              : SecondsFormat::secondsToHourMin(p.sportThisWeekSeconds) +
                                                    QStringLiteral(" this week");
  out[3].fraction = p.sportThisWeekSeconds / sport;
  out[3].history = over(p.sportSecondsByWeek, sport);
  out[3].unit = HistoryUnit::week;
  return out;
}

std::optional<GroupMember> adminBarTarget(bool iAmAdmin, const QString& myUserId,
                                          const QString& profileUserId,
                                          const std::vector<MemberProgress>& progress) {
  if (!iAmAdmin || profileUserId == myUserId) return std::nullopt;
  for (const MemberProgress& p : progress)
    if (p.member.userId == profileUserId) return p.member;
  return std::nullopt;
}

QString describePbError(std::exception_ptr error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const ClientResponseError& e) {
    QString text = QStringLiteral("status: %1\nmessage: ").arg(e.status());
    text += e.responseMessage().isEmpty() ? e.message() : e.responseMessage();
    if (e.data().is_object() && !e.data().empty())
      text += QStringLiteral("\ndata: ") +
              QString::fromStdString(e.data().dump(-1, ' ', false, Json::error_handler_t::replace));
    return text;
  } catch (...) {
    return describeException(std::current_exception());
  }
}

QString adminErrorText(const GroupMember& m, std::exception_ptr error) {
  return QStringLiteral("membershipId: ") + m.id + QStringLiteral("\ngroupId: ") + m.groupId +
         QStringLiteral("\ntargetUserId: ") + m.userId + QStringLiteral("\nisAdmin(before): ") +
         (m.isAdmin ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral("\n\n") +
         describePbError(error);
}

}  // namespace pm
