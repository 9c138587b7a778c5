#pragma once

#include "core/async/task.h"
#include "core/di/di.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QMainWindow;

namespace pm {

class SecureStorage;

// What the desktop host hands the App at start: its one main window (created, not yet shown) and the
// process's command-line arguments. The host has registered both channel handlers before the call and
// shows the window and runs the event loop after it returns.
struct HostContext {
  QMainWindow* window = nullptr;
  QStringList arguments;
};

// The App's entry, called once by the host on the main thread. Installs the error hooks, then starts
// the start-up sequence in its guarded zone and returns; the interface appears in the window when the
// sequence reaches its end, or a page with the error and the log's place when it fails.
void appMain(HostContext& host);

// The start-up's steps, in the order the sequence runs them. The defaults are the app's own; tests
// replace some with fakes.
struct StartupSteps {
  // Started first and awaited only after the store is migrated; yields the root scope's overrides
  // (the backend client).
  std::function<Task<std::vector<Override>>()> createClient;
  std::function<Task<QString>()> findAppDataDirectory;
  std::function<void(const QString& directory)> initStore;
  std::function<void()> registerAdapters;
  // Started together, awaited all together; one failure fails the wait.
  std::vector<std::function<Task<>()>> openBoxes;
  std::function<Task<>()> migrate;
  // Started without waiting; a failure reaches the crash hook with the tag "zone".
  std::vector<std::function<Task<>()>> background;
  // When set, the background steps start once it completes (the app's own: the window's first frame of
  // the interface or of the start's failure, which needs none of them) instead of at once. Canceled,
  // they do not start.
  std::function<QFuture<void>()> backgroundAfter;
  // Runs when backgroundAfter completes or is canceled (at once without it), before the background
  // steps: the app's own hands the store the boxes whose reading it held from initStore on.
  std::function<void()> releaseBoxes;
  std::function<Task<bool>()> handleOAuthCallback;
  // Runs the interface under a root container made with these overrides.
  std::function<void(std::vector<Override> overrides)> runApp;
  // Awaited once the interface runs, when set: the boxes whose records openBoxes left to read on worker
  // threads (BoxStore::openBoxBehind). A failure among them fails the start as an opening's would.
  std::function<Task<>()> settleBoxes;
};

// The backend client's step of the app's own: the client with the sign-in `storage` keeps. A stored
// sign-in releases the boxes held for the first frame, which is then home's and reads them.
Task<std::vector<Override>> createClientOverrides(std::shared_ptr<SecureStorage> storage);

// The app's own steps; runApp puts the interface into the host's window.
StartupSteps defaultStartupSteps(HostContext& host);

// appMain with these steps in place of the app's own (the acceptance tests swap the backend client).
void appMain(HostContext& host, StartupSteps steps);

// Registers the 17 record adapters in their fixed order.
void registerRecordAdapters();

// The start-up sequence. Fails with the first failing awaited step; the interface is then not started.
Task<> _bootstrap(StartupSteps steps);

// The guarded zone around the sequence: a failure is reported to the crash hook with the tag "zone"
// and the window shows the error and where the log is, in place of the interface when it had started.
// Completes after either.
Task<> runStartupZone(HostContext host, StartupSteps steps);

// The error hooks of the entry: Qt's critical and fatal messages reach the crash hook with the tag
// "Qt"; an exception that escapes to std::terminate is reported with the tag "platform" first.
void installErrorHooks();

}  // namespace pm
