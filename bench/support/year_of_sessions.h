#pragma once

// A year of sessions (20,000 records) in a temporary store, as the benchmarks of the daily and study
// figures read them: one every ~26 minutes, 5 to 95 minutes long, on three topics (every fourth without),
// every fifth soft, every eleventh sport. The app clock stands at 30 June 2026, 18:00.
#include "core/async/clock.h"
#include "core/store/box_store.h"
#include "features/timer/data/default_session_repository.h"

#include <QTemporaryDir>

#include <random>

namespace pm::bench {

struct YearOfSessions {
  YearOfSessions() {
    clock.setNow(QDateTime(QDate(2026, 6, 30), QTime(18, 0)));
    setAppClock(&clock);
    store.init(dir.path());
    store.registerAdapter<Session>();
    runSync(DefaultSessionRepository::init(store));
    repo = DefaultSessionRepository::fromStore(nullptr, store);
    auto box = store.openedBox<Session>(QStringLiteral("sessions"));
    std::mt19937 rng(7);
    std::vector<std::pair<store::BoxKey, Session>> entries;
    const QDateTime first = clock.now().addDays(-365);
    const QString topics[] = {QStringLiteral("topic00000000a1"), QStringLiteral("topic00000000b2"),
                              QStringLiteral("topic00000000c3")};
    for (int i = 0; i < 20'000; ++i) {
      Session s;
      s.id = QStringLiteral("s%1").arg(i, 14, 10, QLatin1Char('0'));
      s.durationSeconds = 300 + rng() % 5400;
      s.completedAt = first.addSecs(qint64(i) * 365 * 86'400 / 20'000 + rng() % 3600);
      s.mode = QStringLiteral("chrono");
      s.source = i % 5 == 0 ? QStringLiteral("soft") : QStringLiteral("hard");
      s.category = i % 11 == 0 ? QStringLiteral("sport") : QStringLiteral("study");
      if (i % 4 != 0) s.topicId = topics[i % 3];
      s.syncedToServer = true;
      entries.emplace_back(s.id, s);
    }
    box->putAll(entries);
  }
  ~YearOfSessions() {
    store.closeAll();
    setAppClock(nullptr);
  }

  QTemporaryDir dir;
  VirtualClock clock;
  store::BoxStore store;
  std::shared_ptr<DefaultSessionRepository> repo;
};

}  // namespace pm::bench
