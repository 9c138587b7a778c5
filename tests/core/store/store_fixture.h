#pragma once

#include "core/async/task.h"
#include "core/store/box_store.h"
#include "core/store/codec.h"
#include "features/screen_time/domain/sleep_record.h"
#include "features/timer/domain/session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace pm::test {

// A small record with an enumeration field and a list, to cover what Session does not.
enum class Colour : quint8 { red, green, blue };

struct Swatch {
  QString name;
  Colour colour = Colour::green;
  QStringList tags;
  bool operator==(const Swatch&) const = default;
};

}  // namespace pm::test

namespace pm::store {
template <>
struct TypeAdapter<test::Colour> : EnumAdapter<test::Colour, 16, 3, test::Colour::green> {};

template <>
struct TypeAdapter<test::Swatch> {
  static constexpr quint8 typeId = 14;
  static void write(const test::Swatch& s, FieldTable& out) {
    out.add(0, Value::text(s.name));
    out.add(1, toValue(s.colour));
    out.add(2, Value::textList(s.tags));
  }
  static test::Swatch read(const FieldTable& in) {
    return test::Swatch{in.requiredText(0), in.enumeration<test::Colour>(1), in.textList(2)};
  }
};
}  // namespace pm::store

namespace pm::test {

inline Session sampleSession(const QString& id, qint64 seconds = 1500) {
  Session s;
  s.id = id;
  s.durationSeconds = seconds;
  s.completedAt = QDateTime(QDate(2026, 3, 29), QTime(10, 15, 30, 250));
  s.mode = QStringLiteral("chrono");
  s.topicId = QStringLiteral("topic%1").arg(id);
  s.sportType = QString();
  s.lat = 50.85;
  s.lon = 4.35;
  s.locationId = QStringLiteral("loc1");
  return s;
}

// The error a task ends with (runSync would not return from a task that throws).
template <typename T>
std::exception_ptr failureOf(Task<T> task) {
  std::exception_ptr error;
  auto catching = [](Task<T> t, std::exception_ptr& out) -> Task<> {
    try {
      co_await std::move(t);
    } catch (...) {
      out = std::current_exception();
    }
  };
  runSync(catching(std::move(task), error));
  return error;
}

template <typename E>
bool failsWith(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
  }
  return false;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { store = makeStore(); }

  std::unique_ptr<store::BoxStore> makeStore() {
    auto s = std::make_unique<store::BoxStore>();
    s->init(dir.path());
    s->registerAdapter<Session>();
    s->registerAdapter<SleepRecord>();
    s->registerAdapter<Colour>();
    s->registerAdapter<Swatch>();
    return s;
  }
  // Closes every box and opens a fresh store on the same directory.
  void reopenStore() {
    store.reset();
    store = makeStore();
  }

  QString path(const QString& file) const { return dir.path() + QLatin1Char('/') + file; }
  QByteArray bytes(const QString& file) const {
    QFile f(path(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void writeBytes(const QString& file, const QByteArray& data) const {
    QFile f(path(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
  }
  bool exists(const QString& file) const { return QFile::exists(path(file)); }
  QStringList filesMatching(const QString& pattern) const { return QDir(dir.path()).entryList({pattern}, QDir::Files); }

  // Frames written by hand, for layouts the API cannot produce.
  template <typename Fill>
  QByteArray frame(const store::BoxKey& key, Fill fill) const {
    store::codec::Writer w(registry());
    const auto start = w.beginFrame();
    w.key(key);
    fill(w);
    w.endFrame(start);
    return w.buffer();
  }
  const store::TypeRegistry& registry() const {
    static const store::TypeRegistry r = [] {
      store::TypeRegistry reg;
      reg.add<Session>();
      reg.add<SleepRecord>();
      reg.add<Colour>();
      reg.add<Swatch>();
      return reg;
    }();
    return r;
  }

  QTemporaryDir dir;
  std::unique_ptr<store::BoxStore> store;
};

}  // namespace pm::test
