#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/di/di.h"

#include <QString>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace pm {

// A newer build of the app that the update manifest announces.
struct UpdateInfo {
  QString version;  // may be empty
  qint64 build = 0;
  QString url;

  bool operator==(const UpdateInfo&) const = default;
};

struct UpdateCheckSettings {
  QUrl address;        // the update address; the manifest is latest.json under it
  QString localBuild;  // this build's number as text; not an integer counts as 0
  Millis timeLimit{5000};

  // The build settings PELLMOOR_UPDATE_URL and PELLMOOR_BUILD_NUMBER (core/constants/build_settings.h).
  static UpdateCheckSettings fromBuild();
};

// Where latest.json lies under the update address (an address naming latest.json is taken as is).
QUrl manifestUrl(const QUrl& updateAddress);

// The update announced by a manifest body, against the local build; none for anything unexpected.
std::optional<UpdateInfo> parseUpdateManifest(const QByteArray& body, const QString& localBuild);

// Whether the app may hand a download address from the manifest to the platform: https, or http to
// this machine.
bool isOpenableDownloadUrl(const QUrl& url);

// Fetches the manifest and tells whether a newer build exists; never fails (every failure is none).
Task<std::optional<UpdateInfo>> updateCheck(UpdateCheckSettings settings = UpdateCheckSettings::fromBuild());

// The check's result; dropped when no view watches it, so it runs again when the banner comes back.
extern const FutureProvider<std::optional<UpdateInfo>> updateCheckProvider;

}  // namespace pm
