#include "timer_fixture.h"

#include "platform/method_channel.h"

#include <QVariantMap>

namespace pm::test {

int CallLog::indexOf(const QString& prefix) const {
  for (int i = 0; i < calls.size(); ++i)
    if (calls[i].startsWith(prefix)) return i;
  return -1;
}

Task<Session> FakeSessionRepository::saveSession(bool, qint64 durationSeconds, SaveSessionOptions options) {
  _log.add(QStringLiteral("save ") + QString::number(durationSeconds));
  if (failNextSave) {
    failNextSave = false;
    throw Error(QStringLiteral("disk full"));
  }
  if (slowSave) co_await appClock().delay(std::chrono::seconds(10));
  saved.push_back({durationSeconds, options});
  Session s;
  s.id = QStringLiteral("s") + QString::number(saved.size());
  s.durationSeconds = durationSeconds;
  s.completedAt = appClock().now();
  s.mode = options.mode;
  s.topicId = options.topicId;
  co_return s;
}

void FakePublisher::publish(const RemoteTimerState& state) {
  _log.add(QStringLiteral("publish ") + state.status);
  published.push_back(state);
  if (forward) forward(state);
}

TimerDevice::TimerDevice(CallLog& l, store::BoxStore&, std::optional<QString> userId)
    : log(l),
      sessions(std::make_shared<FakeSessionRepository>(l)),
      publisher(std::make_shared<FakePublisher>(l)),
      location(std::make_shared<FakeLocation>(l)) {
  std::optional<AppUser> user;
  if (userId) user = AppUser{*userId, QStringLiteral("ann@example.com"), QStringLiteral("Ann"), {}};
  container = std::make_unique<ProviderContainer>(std::vector<Override>{
      sessionRepositoryProvider.overrideWithValue(sessions),
      locationServiceProvider.overrideWithValue(location),
      authStateProvider.overrideWithValue(user),
      categorySettingsRepositoryProvider.overrideWithValue(std::make_shared<CategorySettingsRepository>(nullptr)),
      timerStatePublisherProvider.overrideWith([this](Ref& ref) -> std::shared_ptr<TimerStatePublisher> {
        return ref.watch(publisherAttached) ? publisher : nullptr;
      }),
  });
  // The signed-in stream answers after its first build.
  container->read(authStateProvider);
  setLocalNotifications(std::make_shared<FakeNotifications>(l));
  MethodChannel::setHandler(kMenuBarChannel, [&l](const QString& method, const QVariant& args) -> Task<QVariant> {
    const QVariantMap map = args.toMap();
    QString call = QStringLiteral("menu ") + method;
    if (map.contains(QStringLiteral("peopleStudying")))
      call += QStringLiteral(" ") + map.value(QStringLiteral("peopleStudying")).toString();
    if (map.contains(QStringLiteral("startedAt")))
      call += QStringLiteral(" @") + QString::number(map.value(QStringLiteral("startedAt")).toLongLong());
    l.add(call);
    co_return QVariant();
  });
  MethodChannel::setHandler(kScreenTimeChannel, [this](const QString& method, const QVariant& args) -> Task<QVariant> {
    if (method == QStringLiteral("startBlocking")) blockedUntil.push_back(args.toMap().value(QStringLiteral("until")).toLongLong());
    co_return QVariant();
  });
}

TimerDevice::~TimerDevice() {
  container.reset();
  MethodChannel::setHandler(kMenuBarChannel, {});
  MethodChannel::setHandler(kScreenTimeChannel, {});
  setLocalNotifications(nullptr);
}

TempStore::TempStore() {
  store.init(_dir.path());
  store.registerAdapter<Session>();
  store.registerAdapter<CategorySettings>();
  store::setAppStore(&store);
  runSync(CategorySettingsRepository::init(store));
  settings = store.openUntypedBox(QString::fromLatin1(settings_keys::boxName));
}

TempStore::~TempStore() {
  store.closeAll();
  store::setAppStore(nullptr);
}

std::optional<QString> TempStore::persisted() const { return store::settingsText(*settings, settings_keys::activeSession); }

RemoteTimerState remoteState(const QString& status, const QString& mode, qint64 total, qint64 elapsed,
                             qint64 startedAt, qint64 publishedAt, const QString& user) {
  RemoteTimerState r;
  r.status = status;
  r.mode = mode;
  r.totalSeconds = total;
  r.elapsedSeconds = elapsed;
  r.startedAtEpoch = startedAt;
  r.publishedAtEpoch = publishedAt;
  r.user = user;
  return r;
}

}  // namespace pm::test
