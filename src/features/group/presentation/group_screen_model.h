#pragma once

#include "core/domain/category_level.h"
#include "features/group/domain/group_stats.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// The group screen's rules as values: the live statuses, the goal kinds and tiles, which group is shown,
// the header's level and when the exclusion check runs.
namespace pm {

// Study for me while my timer runs; else the category the studying map holds for the user.
std::optional<TrackingCategory> liveStatusOf(const QString& userId, const std::optional<QString>& me,
                                             bool timerRuns,
                                             const QHash<QString, TrackingCategory>& studying);
// The progress list with each live member's membership showing their live category.
std::vector<MemberProgress> withLiveStatus(const std::vector<MemberProgress>& progress,
                                           const std::optional<QString>& me, bool timerRuns,
                                           const QHash<QString, TrackingCategory>& studying);

// The goals' kinds in declaration order, each once; goals without a kind are skipped.
std::vector<GroupRuleKind> sortKinds(const std::vector<GroupRule>& goals);
// The selected kind when it is still among the kinds, else the first kind, else none.
std::optional<GroupRuleKind> keepSelectedKind(std::optional<GroupRuleKind> selected,
                                              const std::vector<GroupRuleKind>& kinds);
const GroupRule* firstGoalOf(const std::vector<GroupRule>& goals, GroupRuleKind kind);

// A goal tile's numbers: the group's total, its share of target × 60 × members, and "1h 5m / 4h".
struct TileFigures {
  qint64 total = 0;
  double fraction = 0;
  QString text;
};
TileFigures tileFigures(GroupRuleKind kind, const GroupRule& goal, const std::vector<MemberProgress>& list);

// The group whose header is shown: the selected one, else the first.
int shownGroupIndex(const std::vector<Group>& groups, const std::optional<QString>& selected);
// The id to select so that the header and the data agree; none when the selection already does.
std::optional<QString> selectionToFix(const std::vector<Group>& groups,
                                      const std::optional<QString>& selected);

// The header's level: level 1 for the public group; else the breakdown's level when both lists are
// there; else none.
std::optional<CategoryLevel> headerLevel(const Group& group,
                                         const std::optional<std::vector<MemberProgress>>& progress,
                                         const std::optional<std::vector<GroupRule>>& goals);
// "Lv 3 · Apprentice".
QString levelChipText(const CategoryLevel& level);

// The narrow list or the wide two-column layout.
bool useWideLayout(int width, bool hasGoals);

// Runs the exclusion check once per content: it remembers the member ids, excluded flags, figures and
// goals it handed over last, and a reload that brings the same content runs nothing.
class ExclusionTrigger {
 public:
  // True when this content differs from the last handed over (it is remembered then). False while the
  // figures are not those of the members listed (one list reloaded before the other).
  bool take(const std::vector<GroupMember>& members, const std::vector<MemberProgress>& progress,
            const std::vector<GroupRule>& goals);
  void reset() { _last.reset(); }

 private:
  struct Content {
    std::vector<std::pair<QString, bool>> members;
    std::vector<MemberProgress> figures;
    std::vector<std::pair<int, int>> goals;
    bool operator==(const Content&) const = default;
  };
  std::optional<Content> _last;
};

}  // namespace pm
