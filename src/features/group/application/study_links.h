#pragma once

#include "core/di/di.h"
#include "features/group/domain/study_link.h"

#include <QSet>

#include <optional>
#include <vector>

namespace pm {

// Every study link I can see (mine at either end), oldest first; follows the server in real time.
extern const FutureProvider<std::vector<StudyLink>> studyLinksProvider;
// The facts of my groups, computed once.
extern const FutureProvider<GroupLevelsInfo> groupLevelsInfoProvider;

// Creates, removes and prunes my links. Failures only reach the log; nothing is invalidated here, the
// link list's own subscription brings the change.
class LinkActions {
 public:
  explicit LinkActions(ProviderContainer& container) : _container(&container) {}

  // Removes a link between me and the user in either direction, or links me to them. I keep at most two
  // outgoing links: the oldest go first, and after creating, the server's own list is trimmed to two
  // so that two toggles at once cannot leave three. Always completes with none.
  Task<std::optional<QString>> toggle(QString toUser);
  // Deletes my links whose other end is not in `present` (every link touching me when !onlyAbsent).
  Task<> pruneAbsent(QSet<QString> present, bool onlyAbsent);

  static constexpr int kMaxOutgoing = 2;

 private:
  ProviderContainer* _container;
};
extern const Provider<std::shared_ptr<LinkActions>> linkActionsProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<LinkActions>);

}  // namespace pm
