#pragma once

#include "core/utils/larchwell_date_utils.h"
#include "features/group/domain/group_records.h"

#include <QColor>
#include <QString>

#include <array>
#include <exception>
#include <optional>
#include <vector>

// The figures of a member's profile, apart from the widgets that show them.
namespace pm {

// The category's goal target in seconds: the first goal of its kind, or the default (sleep 8 h, screen
// time 2 h, study and sport 1 h) when there is none or its target is not above 0, so that no fraction
// divides by zero.
qint64 profileTargetSeconds(TrackingCategory category, const std::vector<GroupRule>& goals);
qint64 profileFigureSeconds(TrackingCategory category, const MemberProgress& progress);
// The header dot's progress: figure / target within 0 … 4.
double profileDotProgress(TrackingCategory category, const MemberProgress& progress,
                          const std::vector<GroupRule>& goals);
QString profileCategoryLabel(TrackingCategory category);
QColor profileCategoryColor(TrackingCategory category);

// One category card.
struct ProfileBlock {
  TrackingCategory category = TrackingCategory::study;
  QString summary;
  double fraction = 0;  // not clamped
  QColor color;
  std::optional<std::vector<double>> history;  // each bucket over the target, oldest first
  HistoryUnit unit = HistoryUnit::day;
  std::optional<CategoryLevel> level;
  bool limit = false;
};
// Study, screen time, sleep, sport.
std::array<ProfileBlock, 4> profileBlocks(const MemberProgress& progress,
                                          const std::vector<GroupRule>& goals);

// The membership the admin bar acts on: only for an admin looking at someone else who is in the list.
std::optional<GroupMember> adminBarTarget(bool iAmAdmin, const QString& myUserId,
                                          const QString& profileUserId,
                                          const std::vector<MemberProgress>& progress);

// A backend refusal as status, message and field errors; any other failure as its own text.
QString describePbError(std::exception_ptr error);
// What the admin error dialog shows (and "Copy" copies): the membership's facts, then the error.
QString adminErrorText(const GroupMember& membership, std::exception_ptr error);

}  // namespace pm
