#pragma once

// A year of screen-time use as the usage and screen benchmarks read it: 150 application keys and 1,500
// segments a day in the tracker's daily files (read through the host's channel handler), a year of usage
// records in the store, 100 categorisation rules (10 of them regular expressions) and the day cut-off at 3,
// so a logical day reads two files. Beside it, a device that has not backfilled yet and one holding only
// the seven days a merge reads. Backend writes wait at the write gate, held for the whole run.
#include "../support/year_of_sessions.h"
#include "core/async/task.h"
#include "core/services/backend_writes.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/utils/larchwell_date_utils.h"
#include "features/home/data/category_settings_repository.h"
#include "features/screen_time/application/categorized_usage_providers.h"
#include "features/screen_time/data/app_category_repository.h"
#include "features/screen_time/data/mac_usage_repository.h"
#include "features/screen_time/data/usage_repository.h"
#include "features/timer/application/timer_notifier.h"
#include "platform/method_channel.h"
#include "platform/usage_tracker_channel.h"
#include "usage_tracker_handler.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace pm::bench {

inline constexpr int kKeys = 150;
inline constexpr int kSegmentsPerDay = 1500;
inline constexpr int kCutoff = 3;
inline constexpr int kYearDays = 365;

// Window classes, and the last twenty as browser keys with a web host.
inline QString keyName(int i) {
  if (i < 130) return QStringLiteral("app%1").arg(i, 3, 10, QLatin1Char('0'));
  return QStringLiteral("firefox#site%1.example").arg(i - 130, 2, 10, QLatin1Char('0'));
}

inline double epochSecs(const QDateTime& t) { return double(t.toMSecsSinceEpoch()) / 1000.0; }

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    qFatal("cannot write %s", qPrintable(path));
}

inline QByteArray number(double v) { return QByteArray::number(v, 'f', 3); }

struct Segment {
  int key;
  double start;
  double end;
};

// A day of use as the tracker records it: from about 07:00 (01:00 on every fourth day, so the cut-off
// matters) segments of 5 to 45 s, back to back with now and then a pause; the keys are skewed, as a
// few applications take most of the time. Nothing after `until`.
inline std::vector<Segment> dayOfSegments(const QDate& day, double until, std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double dayStart = epochSecs(LarchwellDateUtils::atHour(day, 0));
  const double dayEnd = epochSecs(LarchwellDateUtils::atHour(day.addDays(1), 0));
  double t = dayStart + (day.dayOfYear() % 4 == 0 ? 3600 : 7 * 3600) + rng() % 1800;
  std::vector<Segment> out;
  out.reserve(kSegmentsPerDay);
  for (int i = 0; i < kSegmentsPerDay; ++i) {
    const int key = std::min(kKeys - 1, int(kKeys * std::pow(unit(rng), 2.5)));
    const double length = 5 + rng() % 40 + unit(rng);
    if (t + length > std::min(until, dayEnd - 1)) break;
    out.push_back(Segment{key, t, t + length});
    t += length + (rng() % 25 == 0 ? 60 + rng() % 600 : 0);
  }
  return out;
}

// The three daily files of one day, compact as the tracker writes them.
inline void writeDay(const QString& dir, const QString& dayKey, const std::vector<Segment>& segments) {
  std::map<QString, double> usage;
  QByteArray rows = "[";
  QByteArray activity = "[";
  double spanStart = -1, spanEnd = -1;
  const auto closeSpan = [&] {
    if (spanStart < 0) return;
    if (activity.size() > 1) activity += ',';
    activity += '[' + number(spanStart) + ',' + number(spanEnd) + ']';
  };
  for (const Segment& s : segments) {
    const QString key = keyName(s.key);
    usage[key] += s.end - s.start;
    if (rows.size() > 1) rows += ',';
    rows += "[\"" + key.toUtf8() + "\"," + number(s.start) + ',' + number(s.end) + ']';
    if (spanStart >= 0 && s.start - spanEnd <= 600) {
      spanEnd = s.end;
    } else {
      closeSpan();
      spanStart = s.start;
      spanEnd = s.end;
    }
  }
  closeSpan();
  rows += ']';
  activity += ']';
  QByteArray object = "{";
  for (const auto& [key, seconds] : usage) {
    if (object.size() > 1) object += ',';
    object += '"' + key.toUtf8() + "\":" + number(seconds);
  }
  object += '}';
  writeFile(dir + QStringLiteral("/usage_") + dayKey + QStringLiteral(".json"), object);
  writeFile(dir + QStringLiteral("/activity_") + dayKey + QStringLiteral(".json"), activity);
  writeFile(dir + QStringLiteral("/segments_") + dayKey + QStringLiteral(".json"), rows);
}

// The timer at rest.
class IdleTimer : public pm::TimerNotifier {
 public:
  pm::TimerState build(pm::Ref&) override { return pm::TimerState::idle(); }
};

// One device's screen-time boxes and repositories on a store.
struct UsageDevice {
  UsageDevice(pm::store::BoxStore& s, std::shared_ptr<pm::PocketBase> pb) : store(s) {
    store.registerAdapter<pm::AppUsageRecord>();
    store.registerAdapter<pm::CategorySettings>();
    pm::runSync(pm::CategorySettingsRepository::init(store));
    pm::runSync(pm::UsageRepository::init(store));
    settings = std::make_shared<pm::CategorySettingsRepository>(nullptr, store);
    pm::runSync(settings->update([](pm::CategorySettings& c) {
      c.dayCutoffHour = kCutoff;
      c.screenTimeEnabled = true;
      c.screenTimeCountedKeys = {QStringLiteral("cat:cat01"), QStringLiteral("cat:cat02"),
                                 QStringLiteral("cat:__uncat__")};
      c.focusCountedKeys = {QStringLiteral("cat:cat00"), QStringLiteral("cat:cat03"),
                            QStringLiteral("sub:sub05")};
    }));
    usage = std::make_shared<pm::UsageRepository>(std::move(pb), settings, nullptr, store);
  }
  pm::store::BoxStore& store;
  std::shared_ptr<pm::CategorySettingsRepository> settings;
  std::shared_ptr<pm::UsageRepository> usage;
};

// Twelve categories (the first six with a subcategory) and 100 rules in this order: 60 exact (50 of them
// lists of two keys, 10 of names never seen), 15 prefix, 15 contains (few match) and 10 regular
// expressions. Keys that no earlier rule takes go through most of the list.
inline void addRules(pm::AppCategoryRepository& repository) {
  const auto cat = [](int i) { return QStringLiteral("cat%1").arg(i, 2, 10, QLatin1Char('0')); };
  for (int i = 0; i < 12; ++i) {
    pm::runSync(repository.saveCategory(
        {cat(i), QStringLiteral("Category %1").arg(i), 0xFF000000 + i * 0x101010, i}));
    if (i < 6)
      pm::runSync(repository.saveSubcategory({QStringLiteral("sub%1").arg(i, 2, 10, QLatin1Char('0')), cat(i),
                                              QStringLiteral("Sub %1").arg(i), 0xFF800000 + i}));
  }
  for (int i = 0; i < 100; ++i) {
    pm::AppCategoryRule r;
    r.id = QStringLiteral("rule%1").arg(i, 3, 10, QLatin1Char('0'));
    r.categoryId = cat(i % 12);
    r.sortOrder = i;
    if (i % 12 < 6 && i % 2 == 0)
      r.subcategory = QStringLiteral("sub%1").arg(i % 12, 2, 10, QLatin1Char('0'));
    if (i < 50) {
      r.storedMatchType = pm::RuleMatchType::exact;
      r.pattern = keyName(2 * i) + QLatin1Char(',') + keyName(2 * i + 1);
    } else if (i < 60) {
      r.storedMatchType = pm::RuleMatchType::exact;
      r.pattern = QStringLiteral("Code%1,VSCodium%1,Sublime_text%1").arg(i);
    } else if (i < 75) {
      r.storedMatchType = pm::RuleMatchType::prefix;
      r.pattern =
          i < 62 ? QStringLiteral("firefox#site%1").arg(i - 60) : QStringLiteral("org.gnome.tool%1").arg(i);
    } else if (i < 90) {
      r.storedMatchType = pm::RuleMatchType::contains;
      r.pattern = i < 77 ? QStringLiteral("site1%1").arg(i - 75) : QStringLiteral("office%1").arg(i);
    } else {
      r.storedMatchType = pm::RuleMatchType::regex;
      r.pattern = QStringLiteral("^app1[0-2]%1$").arg(i - 90);
    }
    pm::runSync(repository.saveRule(r));
  }
}

struct YearOfUsage {
  YearOfUsage() {
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    const QString dir = pm::host::UsageTrackerHandler::dataDir();
    QDir().mkpath(dir);
    std::mt19937 rng(19);
    const QDateTime now = year.clock.now();
    const QDate today = now.date();
    for (int i = kYearDays; i >= 0; --i) {
      const QDate day = today.addDays(-i);
      writeDay(dir, LarchwellDateUtils::dateKey(day), dayOfSegments(day, epochSecs(now), rng));
    }
    // Desktop entries name the first forty keys; the others have none, as most window classes here.
    const QString apps = home.path() + QStringLiteral("/apps/applications");
    QDir().mkpath(apps);
    for (int i = 0; i < 40; ++i)
      writeFile(apps + QLatin1Char('/') + keyName(i) + QStringLiteral(".desktop"),
                "[Desktop Entry]\nType=Application\nName=Application " + QByteArray::number(i) +
                    "\nStartupWMClass=" + keyName(i).toUtf8() + "\n");
    handler = std::make_unique<pm::host::UsageTrackerHandler>(year.clock);
    handler->setApplicationDataDirs({home.path() + QStringLiteral("/apps")});
    pm::MethodChannel::setHandler(pm::kUsageTrackerChannel,
                                  [h = handler.get()](const QString& method, const QVariant& arguments) {
                                    return h->handle(method, arguments);
                                  });

    pb = std::make_shared<pm::PocketBase>(QStringLiteral("http://127.0.0.1:9"));
    pb->authStore().save(QStringLiteral("bench-token"), pm::Json{{"id", "benchuser000001"}});
    for (int i = 0; i < pm::pbSyncGate().maximum(); ++i) pm::runSync(pm::pbSyncGate().acquire());

    // The device with a year of records, every past day final.
    pm::store::BoxStore& store = year.store;
    store.registerAdapter<pm::AppCategory>();
    store.registerAdapter<pm::AppSubcategory>();
    store.registerAdapter<pm::RuleMatchType>();
    store.registerAdapter<pm::AppCategoryRule>();
    store.registerAdapter<pm::DetectedApp>();
    device = std::make_unique<UsageDevice>(store, pb);
    store.openBox<pm::AppCategory>("app_categories");
    store.openBox<pm::AppCategoryRule>("app_category_rules");
    store.openBox<pm::DetectedApp>("detected_apps");
    store.openBox<pm::AppSubcategory>("app_subcategories");
    categories = std::make_shared<pm::AppCategoryRepository>(nullptr, store);
    addRules(*categories);
    pm::runSync(device->usage->backfillHistory(kYearDays + 1));

    // A device that has not backfilled yet, and one holding only the seven days the merge reads.
    fresh.init(freshDir.path());
    freshDevice = std::make_unique<UsageDevice>(fresh, pb);
    alone.init(aloneDir.path());
    aloneDevice = std::make_unique<UsageDevice>(alone, nullptr);
    for (int i = 7; i >= 1; --i)
      sevenDays.append(
          LarchwellDateUtils::dateKey(LarchwellDateUtils::logicalDay(now, kCutoff).date().addDays(-i)));
    std::vector<std::pair<pm::store::BoxKey, pm::AppUsageRecord>> kept;
    store.openedBox<pm::AppUsageRecord>(QStringLiteral("app_usage"))
        ->forEach([&](const pm::store::BoxKey& key, const pm::AppUsageRecord& r) {
          if (!sevenDays.contains(r.date)) return;
          kept.emplace_back(key, r);
          if (std::none_of(oneRecordADay.begin(), oneRecordADay.end(),
                           [&r](const auto& e) { return e.second.date == r.date; }))
            oneRecordADay.emplace_back(key, r);
        });
    alone.openedBox<pm::AppUsageRecord>(QStringLiteral("app_usage"))->putAll(kept);
  }

  // What both benchmarks' providers read: the rules, the settings, the usage and the sessions.
  std::vector<pm::Override> usageOverrides() const {
    return {
        pm::appCategoryRepositoryProvider.overrideWithValue(categories),
        pm::categorySettingsRepositoryProvider.overrideWithValue(device->settings),
        pm::usageRepositoryProvider.overrideWithValue(device->usage),
        pm::sessionRepositoryProvider.overrideWithValue(
            std::static_pointer_cast<pm::SessionRepository>(year.repo)),
        pm::macUsageTodayProvider.overrideWithValue({}),
        pm::timerProvider.overrideWith([] { return std::make_shared<IdleTimer>(); }),
    };
  }

  QTemporaryDir home;
  pm::bench::YearOfSessions year;
  std::unique_ptr<pm::host::UsageTrackerHandler> handler;
  std::shared_ptr<pm::PocketBase> pb;
  std::unique_ptr<UsageDevice> device;
  std::shared_ptr<pm::AppCategoryRepository> categories;
  QTemporaryDir freshDir;
  pm::store::BoxStore fresh;
  std::unique_ptr<UsageDevice> freshDevice;
  QTemporaryDir aloneDir;
  pm::store::BoxStore alone;
  std::unique_ptr<UsageDevice> aloneDevice;
  QStringList sevenDays;
  // A record of each of those days, written again to make its day changed since the last merge.
  std::vector<std::pair<pm::store::BoxKey, pm::AppUsageRecord>> oneRecordADay;
};

}  // namespace pm::bench
