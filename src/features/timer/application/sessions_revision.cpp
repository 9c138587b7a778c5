#include "features/timer/application/sessions_revision.h"

namespace pm {

const StateProvider<int> sessionsRevisionProvider{[](Ref&) { return 0; }, {.name = "sessionsRevisionProvider"}};

namespace {
int next(const int& revision) { return revision + 1; }
}  // namespace

void bumpSessionsRevision(Ref& ref) { ref.readNotifier(sessionsRevisionProvider).update(next); }

void bumpSessionsRevision(ProviderContainer& container) { container.notifier(sessionsRevisionProvider).update(next); }

}  // namespace pm
