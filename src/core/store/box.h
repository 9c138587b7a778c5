#pragma once

#include "core/store/box_key.h"
#include "core/store/box_subscription.h"
#include "core/store/codec.h"
#include "core/store/field_table.h"
#include "core/store/store_errors.h"
#include "core/store/type_adapter.h"
#include "core/store/value.h"

#include <QString>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace pm::store {

class BoxStore;

// The file side of a box: its data file, lock and compaction, shared by every Box<T>.
// Writes are synchronous: each operation appends its frames in one write and throws pm::Error
// (with the box unchanged) when the write fails.
class BoxBase {
 public:
  BoxBase(const BoxBase&) = delete;
  BoxBase& operator=(const BoxBase&) = delete;
  virtual ~BoxBase();

  const QString& name() const { return _name; }
  bool isOpen() const { return _dataFd >= 0; }
  virtual int length() const = 0;
  bool isEmpty() const { return length() == 0; }
  // Frames in the data file that a later frame replaced or deleted (reset by compaction).
  int obsoleteFrames() const { return _obsolete; }

  QString dataPath() const;
  QString lockPath() const;
  QString compactionPath() const;

  // Calls back after every change with the changed key; unsubscribes when the handle goes.
  BoxSubscription listen(BoxListener callback);

 protected:
  struct FrameRef {
    qint64 offset = 0;
    quint32 length = 0;
  };

  BoxBase(QString name, QString directory, std::shared_ptr<const TypeRegistry> registry);

  // Takes one sound frame while opening: `value` is empty for a deletion frame.
  virtual void takeFrame(BoxKey&& key, const char* value, std::size_t valueSize, FrameRef frame) = 0;
  virtual void dropContent() = 0;
  virtual void collectFrames(std::vector<FrameRef*>& out) = 0;

  void ensureOpen() const;
  const TypeRegistry& registry() const { return *_registry; }
  // Appends encoded frames in one write; returns the offset of the first. On failure cuts the
  // file back to its previous end and throws.
  qint64 appendFrames(const QByteArray& frames);
  void truncateFile();  // to zero length
  void compactIfDue();
  void notify(const BoxEvent& event) { _listeners->notify(event); }

  int _obsolete = 0;

 private:
  friend class BoxStore;
  void open();
  void close();       // releases the lock, deletes the lock file, forgets the content
  void closeFiles();  // the same without touching the content (safe in the destructor)
  void readFrames(const char* data, qint64 size);
  void compact();
  void cutTo(qint64 end);

  QString _name;
  QString _directory;
  std::shared_ptr<const TypeRegistry> _registry;
  std::shared_ptr<BoxListeners> _listeners = std::make_shared<BoxListeners>();
  int _dataFd = -1;
  int _lockFd = -1;
  qint64 _end = 0;           // where the next frame goes
  bool _tailDirty = false;   // a failed append could not be cut back yet
};

// A box of records of one type (a RecordType), or of typed values (Box<Value>, the untyped box).
// Records are held by value: get a copy, change it, put it back. Keys come in ascending order.
template <typename T>
class Box final : public BoxBase {
  static_assert(RecordType<T> || std::is_same_v<T, Value>, "a box holds a registered record type or Value");

 public:
  std::vector<BoxKey> keys() const {
    std::vector<BoxKey> out;
    out.reserve(_items.size());
    for (const auto& [k, slot] : _items) out.push_back(k);
    return out;
  }
  std::vector<T> values() const {
    std::vector<T> out;
    out.reserve(_items.size());
    for (const auto& [k, slot] : _items) out.push_back(slot.value);
    return out;
  }
  // Calls f(key, value) for every entry in key order, without copying the values.
  template <typename F>
  void forEach(F&& f) const {
    for (const auto& [k, slot] : _items) f(k, slot.value);
  }
  std::optional<T> get(const BoxKey& key) const {
    auto it = _items.find(key);
    if (it == _items.end()) return std::nullopt;
    return it->second.value;
  }
  bool containsKey(const BoxKey& key) const { return _items.count(key) != 0; }
  int length() const override { return static_cast<int>(_items.size()); }

  void put(const BoxKey& key, const T& value) { putAll({{key, value}}); }

  void putAll(const std::vector<std::pair<BoxKey, T>>& entries) {
    ensureOpen();
    if (entries.empty()) return;
    codec::Writer writer(registry());
    std::vector<quint32> lengths;
    lengths.reserve(entries.size());
    for (const auto& [key, value] : entries) {
      const qsizetype start = writer.beginFrame();
      writer.key(key);
      encode(writer, value);
      lengths.push_back(writer.endFrame(start));
    }
    qint64 offset = appendFrames(writer.buffer());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const FrameRef frame{offset, lengths[i]};
      offset += lengths[i];
      auto [it, inserted] = _items.insert_or_assign(entries[i].first, Slot{entries[i].second, frame});
      if (!inserted) ++_obsolete;
    }
    compactIfDue();
    for (const auto& entry : entries) notify(BoxEvent{entry.first, false});
  }

  void remove(const BoxKey& key) { removeAll({key}); }

  // One deletion frame per key the box holds; keys it does not hold write nothing.
  void removeAll(const std::vector<BoxKey>& keys) {
    ensureOpen();
    codec::Writer writer(registry());
    std::vector<BoxKey> removed;
    for (const BoxKey& key : keys) {
      if (!_items.count(key) || std::find(removed.begin(), removed.end(), key) != removed.end()) continue;
      const qsizetype start = writer.beginFrame();
      writer.key(key);
      writer.endFrame(start);
      removed.push_back(key);
    }
    if (removed.empty()) return;
    appendFrames(writer.buffer());
    for (const BoxKey& key : removed) {
      _items.erase(key);
      ++_obsolete;
    }
    compactIfDue();
    for (const BoxKey& key : removed) notify(BoxEvent{key, true});
  }

  // Cuts the data file to zero length; writes no deletion frames.
  void clear() {
    ensureOpen();
    truncateFile();
    std::vector<BoxKey> removed = keys();
    _items.clear();
    _obsolete = 0;
    for (const BoxKey& key : removed) notify(BoxEvent{key, true});
  }

 private:
  friend class BoxStore;
  using BoxBase::BoxBase;

  struct Slot {
    T value;
    FrameRef frame;
  };

  void encode(codec::Writer& writer, const T& value) {
    if constexpr (std::is_same_v<T, Value>) {
      writer.value(value);
    } else {
      FieldTable fields;
      fields.reserve(16);
      TypeAdapter<T>::write(value, fields);
      writer.record(TypeAdapter<T>::typeId, fields);
    }
  }

  T decode(codec::Reader& reader) {
    if constexpr (std::is_same_v<T, Value>) {
      return reader.value();
    } else {
      constexpr quint8 tag = TypeAdapter<T>::typeId + firstRecordTag;
      const quint8 found = reader.u8();
      if (found != tag) {
        const bool known = found >= firstRecordTag
                               ? registry().kind(quint8(found - firstRecordTag)) != TypeRegistry::Kind::Unknown
                               : codec::isBuiltInTag(found);
        if (!known) throw BoxDecodeError(QStringLiteral("unknown type tag %1").arg(found));
        throw BoxDecodeError(
            QStringLiteral("holds a value with tag %1 where a record with tag %2 belongs").arg(found).arg(tag));
      }
      reader.fields(_scratch);
      return TypeAdapter<T>::read(_scratch);
    }
  }

  void takeFrame(BoxKey&& key, const char* value, std::size_t valueSize, FrameRef frame) override {
    if (valueSize == 0) {
      if (_items.erase(key)) ++_obsolete;
      return;
    }
    codec::Reader reader(value, valueSize, registry());
    T decoded;
    try {
      decoded = decode(reader);
      if (!reader.atEnd()) throw BoxDecodeError(QStringLiteral("bytes left after the value"));
    } catch (const BoxDecodeError& e) {
      throw BoxDecodeError(QStringLiteral("key \"%1\": %2").arg(key.toString(), e.message()));
    }
    auto [it, inserted] = _items.insert_or_assign(std::move(key), Slot{std::move(decoded), frame});
    if (!inserted) ++_obsolete;
  }

  void dropContent() override {
    _items.clear();
    _scratch.clear();
  }

  void collectFrames(std::vector<FrameRef*>& out) override {
    out.reserve(_items.size());
    for (auto& [k, slot] : _items) out.push_back(&slot.frame);
  }

  std::map<BoxKey, Slot> _items;
  FieldTable _scratch;  // reused while opening
};

}  // namespace pm::store
