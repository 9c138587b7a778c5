#pragma once

#include "core/async/task.h"
#include "core/di/di.h"

#include <QStringList>

namespace pm {

// The local boxes "Clear all data" empties: sessions, topics, planned periods and exams. The server's
// records stay, and so do sleep, places, settings and the app categorisation.
Task<> clearStudyData(ProviderContainer* container);

// Every box of the account's personal data on this device (the study boxes, sleep, sport, places, app
// usage and categorisation, category settings, rules, pending uploads).
QStringList personalBoxNames();
// Keys of the `settings` box that belong to the signed-in account; the device's own (theme, store
// version, this device's usage id, the dismissed update) stay.
QStringList accountSettingsKeys();

// Deletes the account on the server (its groups, the user record, sign-out), then clears every
// personal box, the account's settings keys, the waiting invitation code, and resets the onboarding.
// Each step waits for the previous one; when one fails the later ones do not run and the error
// reaches the caller, so a failed deletion leaves this device as it was. Runs to its end on the
// container whether or not the screen that started it is still shown.
Task<> deleteAccountAndData(ProviderContainer* container);

}  // namespace pm
