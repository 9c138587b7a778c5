#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/services/secure_storage.h"

#include <memory>

namespace pm {

// The secure-storage key of the serialised authentication.
inline constexpr char kPbAuthKey[] = "pb_auth";

// The build setting: where the backend lives.
QString pbBaseUrl();

// Creates the process's backend client with the authentication the previous run left in secure storage;
// saves and clears of its auth store keep "pb_auth" in step.
Task<std::shared_ptr<PocketBase>> createPbClient(std::shared_ptr<SecureStorage> storage = defaultSecureStorage(),
                                                 QString baseUrl = pbBaseUrl());

// The backend client for everything that reads providers. The start-up overrides it in the root scope
// with the client from createPbClient(); unoverridden it fails.
extern const Provider<std::shared_ptr<PocketBase>> pbClientProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<PocketBase>);

}  // namespace pm
