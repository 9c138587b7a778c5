#pragma once

#include "core/store/box_store.h"

#include <memory>

// The untyped `settings` box: device preferences and device state. Values are booleans,
// integers or texts. Nothing ever clears this box.
namespace pm::settings_keys {

inline constexpr char boxName[] = "settings";

inline constexpr char schemaVersion[] = "schema_version";          // integer, 0 when absent
inline constexpr char remoteId[] = "remote_id";                    // text; none deletes the key
inline constexpr char remoteIdUser[] = "remote_id_user";           // text: the user `remote_id` belongs to
inline constexpr char seenOnboarding[] = "seenOnboarding";         // boolean, false when absent
inline constexpr char accountIsNew[] = "accountIsNew";             // boolean, false when absent
inline constexpr char seenPlatformOnboarding[] = "seenPlatformOnboarding";      // never written
inline constexpr char seenPlanningOnboarding[] = "seenPlanningOnboarding";      // never written
inline constexpr char seenScreenTimeOnboarding[] = "seenScreenTimeOnboarding";  // never written
inline constexpr char uiThemeMode[] = "ui_theme_mode";             // integer: 0 system, 1 light, 2 dark
inline constexpr char dismissedUpdateBuild[] = "dismissed_update_build";  // integer, 0 when absent
inline constexpr char lastLevelStudy[] = "last_level_study";       // integer, 0 when absent
inline constexpr char activeSession[] = "active_session";          // text (JSON) while the timer runs
inline constexpr char saveSessionLocations[] = "save_session_locations";  // boolean, false when absent
inline constexpr char selectionSaved[] = "selectionSaved";         // boolean, false when absent
inline constexpr char selectedGroupId[] = "selectedGroupId";       // text; none deletes the key
inline constexpr char usageDeviceId[] = "usage_device_id";         // text: this device's id in usage records
// text: the user whose server holds the local app categories' ids (the last one to sync them)
inline constexpr char categorizationUser[] = "categorization_user";

}  // namespace pm::settings_keys

namespace pm::store {

// The store schema version that migrateStore brings the store to.
inline constexpr int currentSchemaVersion = 2;

// The `settings` box, opened plainly (no reset on failure) when it is not open yet.
std::shared_ptr<Box<Value>> settingsBox(BoxStore& store = appStore());

// Typed reads of the settings box: the fallback when the key is absent or holds another kind.
bool settingsBool(const Box<Value>& box, const BoxKey& key, bool fallback = false);
qint64 settingsInt(const Box<Value>& box, const BoxKey& key, qint64 fallback = 0);
std::optional<QString> settingsText(const Box<Value>& box, const BoxKey& key);

}  // namespace pm::store
