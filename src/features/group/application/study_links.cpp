#include "features/group/application/study_links.h"

#include "core/services/pb_client.h"
#include "core/services/pb_ids.h"
#include "core/utils/json_read.h"
#include "core/utils/log.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/group/application/refresh_gate.h"
#include "features/group/data/group_repository.h"

namespace pm {

namespace {

const QString kLinks = QStringLiteral("study_links");

// Deletes a link; one that is already gone (another client pruned it) counts as deleted.
Task<> removeLink(std::shared_ptr<PocketBase> pb, QString id) {
  std::exception_ptr failure;
  try {
    co_await pb->collection(kLinks).remove(id);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (responseStatus(failure) != 404) std::rethrow_exception(failure);
}

std::vector<StudyLink> linksFrom(const std::vector<Json>& records) {
  std::vector<StudyLink> out;
  for (const Json& r : records) {
    const auto id = json_read::text(r, "id");
    if (!id) {
      logLine(QStringLiteral("[link] skip study_links record without an id"));
      continue;
    }
    out.push_back(StudyLink::fromRecord(r, *id));
  }
  return out;
}

RequestOptions oldestFirst(QString filter = {}) {
  RequestOptions o;
  o.filter = std::move(filter);
  o.sort = QStringLiteral("created,id");
  return o;
}

}  // namespace

const FutureProvider<std::vector<StudyLink>> studyLinksProvider{
    [](Ref& ref) -> Task<std::vector<StudyLink>> {
      ref.watch(authStateProvider.select(&signedInUserId));
      const auto pb = ref.watch(pbClientProvider);
      if (!pb->authStore().isValid()) co_return std::vector<StudyLink>{};
      auto gate = RefreshGate::attach(ref);
      std::weak_ptr<RefreshGate> weak = gate;
      auto onEvent = [weak](const RealtimeEvent&) {
        if (const auto self = weak.lock()) self->trigger();
      };
      std::exception_ptr failure;
      try {
        gate->hold(co_await pb->collection(kLinks).subscribe(QStringLiteral("*"), onEvent));
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) logLine(QStringLiteral("[link] subscribe error: ") + describeException(failure));
      const auto records = co_await pb->collection(kLinks).getFullList(500, oldestFirst());
      gate->fetched();
      co_return linksFrom(records);
    },
    {.name = "studyLinksProvider"}};

const FutureProvider<GroupLevelsInfo> groupLevelsInfoProvider{
    [](Ref& ref) {
      ref.watch(authStateProvider.select(&signedInUserId));
      return ref.watch(groupRepositoryProvider)->fetchGroupLevelsInfo();
    },
    {.name = "groupLevelsInfoProvider"}};

Task<std::optional<QString>> LinkActions::toggle(QString toUser) {
  ProviderContainer* container = _container;
  const auto pb = container->read(pbClientProvider);
  if (!pb->authStore().isValid()) co_return std::nullopt;
  const QString me = pb->authStore().userId();
  if (toUser.isEmpty() || toUser == me) co_return std::nullopt;
  std::exception_ptr failure;
  try {
    const auto links = co_await container->future(studyLinksProvider);
    for (const StudyLink& link : links) {
      if (link.connects(me, toUser)) {
        co_await removeLink(pb, link.id);
        co_return std::nullopt;
      }
    }
    std::vector<StudyLink> outgoing;
    for (const StudyLink& link : links) {
      if (link.fromUser == me) outgoing.push_back(link);
    }
    for (std::size_t i = 0; i + 1 < outgoing.size(); ++i) co_await removeLink(pb, outgoing[i].id);

    Json body = Json::object();
    body["id"] = pbId().toStdString();
    body["from_user"] = me.toStdString();
    body["to_user"] = toUser.toStdString();
    co_await pb->collection(kLinks).create(body);

    // Another toggle may have created a link since the list above was read.
    const QString mine = pb->filter(QStringLiteral("from_user = {:me}"), {{QStringLiteral("me"), me}});
    const auto now = linksFrom(co_await pb->collection(kLinks).getFullList(500, oldestFirst(mine)));
    for (std::size_t i = 0; i + kMaxOutgoing < now.size(); ++i) co_await removeLink(pb, now[i].id);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logLine(QStringLiteral("[link] toggle error: ") + describeException(failure));
  co_return std::nullopt;
}

Task<> LinkActions::pruneAbsent(QSet<QString> present, bool onlyAbsent) {
  ProviderContainer* container = _container;
  const auto pb = container->read(pbClientProvider);
  if (!pb->authStore().isValid()) co_return;
  const QString me = pb->authStore().userId();
  std::exception_ptr failure;
  try {
    const auto links = co_await container->future(studyLinksProvider);
    for (const StudyLink& link : links) {
      if (!link.touches(me)) continue;
      const QString other = link.fromUser == me ? link.toUser : link.fromUser;
      if (onlyAbsent && present.contains(other)) continue;
      co_await removeLink(pb, link.id);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logLine(QStringLiteral("[link] pruneAbsent error: ") + describeException(failure));
}

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<LinkActions>);
const Provider<std::shared_ptr<LinkActions>> linkActionsProvider{
    [](Ref& ref) { return std::make_shared<LinkActions>(ref.container()); }, {.name = "linkActionsProvider"}};

}  // namespace pm
