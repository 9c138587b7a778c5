#pragma once

#include "core/async/task.h"
#include "core/store/box_store.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pm {

class PocketBase;

// Brings the local boxes in line with the server after a sign-in: nine pulls side by side, each
// replacing its box with the user's server records (the server wins). Records written here that the
// server has not accepted are kept and pushed again: sessions and nights whose synced flag is false,
// and every record marked in the sync outbox for the signed-in user.
class FullSyncService {
 public:
  // Pushes the local app categorisation to a server that holds none; not awaited.
  using CategorizationPush = std::function<void(std::shared_ptr<PocketBase>)>;

  // Without a categorisation push, every local category, subcategory and rule goes up through the
  // outbox pushes.
  explicit FullSyncService(std::shared_ptr<PocketBase> pb, store::BoxStore& store = store::appStore(),
                           CategorizationPush pushCategorization = {});

  // None when every pull succeeded; "Not signed in." without a valid authentication; otherwise one
  // line per failed pull ("name: short error"), in the order they failed. Never fails.
  Task<std::optional<QString>> syncAll();

  // "HTTP <status>: <server message or request address>" for a backend error, else the error's text.
  static QString shortError(std::exception_ptr error);

 private:
  std::shared_ptr<PocketBase> _pb;
  store::BoxStore* _store;
  CategorizationPush _pushCategorization;
};

// The collections the full sync pushes again that hold an outbox mark of `owner`, for pushPending. The
// settings record is not among them: it has its own upload.
std::vector<QString> collectionsWithPendingWrites(const QString& owner,
                                                  store::BoxStore& store = store::appStore());

}  // namespace pm
