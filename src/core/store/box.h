#pragma once

#include "core/store/box_key.h"
#include "core/store/box_subscription.h"
#include "core/store/codec.h"
#include "core/store/field_table.h"
#include "core/store/store_errors.h"
#include "core/store/type_adapter.h"
#include "core/store/value.h"

#include <QString>

#include <algorithm>
#include <algorithm>
#include <cstddef>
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

  // About how many frames the file holds, before they are taken.
  virtual void expectFrames(std::size_t count) = 0;
  // Takes one sound frame while opening: `value` is empty for a deletion frame.
  virtual void takeFrame(BoxKey&& key, const char* value, std::size_t valueSize, FrameRef frame) = 0;
  // Builds the content from the frames taken, once the reading is done.
  virtual void finishLoading() = 0;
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
    out.reserve(_index.size());
    for (const IndexEntry& e : _index) out.push_back(e.key);
    return out;
  }
  std::vector<T> values() const {
    std::vector<T> out;
    out.reserve(_index.size());
    for (const IndexEntry& e : _index) out.push_back(_slots[e.slot].value);
    return out;
  }
  // Calls f(key, value) for every entry in key order, without copying the values.
  template <typename F>
  void forEach(F&& f) const {
    for (const IndexEntry& e : _index) f(e.key, _slots[e.slot].value);
  }
  std::optional<T> get(const BoxKey& key) const {
    const auto it = lookup(key);
    if (it == _index.end() || !(it->key == key)) return std::nullopt;
    return _slots[it->slot].value;
  }
  bool containsKey(const BoxKey& key) const {
    const auto it = lookup(key);
    return it != _index.end() && it->key == key;
  }
  int length() const override { return static_cast<int>(_index.size()); }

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
    std::vector<FrameRef> frames(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      frames[i] = FrameRef{offset, lengths[i]};
      offset += lengths[i];
    }
    apply(entries, frames);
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
      if (!containsKey(key) || std::find(removed.begin(), removed.end(), key) != removed.end()) continue;
      const qsizetype start = writer.beginFrame();
      writer.key(key);
      writer.endFrame(start);
      removed.push_back(key);
    }
    if (removed.empty()) return;
    appendFrames(writer.buffer());
    for (const BoxKey& key : removed) {
      auto it = lookup(key);
      freeSlot(it->slot);
      _index.erase(it);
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
    dropContent();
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
  struct IndexEntry {
    BoxKey key;
    quint32 slot;
  };

  typename std::vector<IndexEntry>::const_iterator lookup(const BoxKey& key) const {
    return std::lower_bound(_index.begin(), _index.end(), key,
                            [](const IndexEntry& e, const BoxKey& k) { return e.key < k; });
  }
  typename std::vector<IndexEntry>::iterator lookup(const BoxKey& key) {
    return std::lower_bound(_index.begin(), _index.end(), key,
                            [](const IndexEntry& e, const BoxKey& k) { return e.key < k; });
  }
  // Puts written entries into the content: a key given twice keeps its last value; new keys are
  // merged into the index in one pass, so putting many entries at once stays near-linear.
  void apply(const std::vector<std::pair<BoxKey, T>>& entries, const std::vector<FrameRef>& frames) {
    if (entries.size() == 1) {
      applyOne(entries[0].first, entries[0].second, frames[0]);
      return;
    }
    std::vector<quint32> order(entries.size());
    for (quint32 i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](quint32 a, quint32 b) { return entries[a].first < entries[b].first; });
    std::vector<IndexEntry> added;
    for (std::size_t i = 0; i < order.size();) {
      std::size_t j = i + 1;
      while (j < order.size() && entries[order[j]].first == entries[order[i]].first) ++j;
      _obsolete += static_cast<int>(j - i - 1);
      const quint32 last = order[j - 1];
      auto it = lookup(entries[last].first);
      if (it != _index.end() && it->key == entries[last].first) {
        _slots[it->slot] = Slot{entries[last].second, frames[last]};
        ++_obsolete;
      } else {
        added.push_back(IndexEntry{entries[last].first, newSlot(Slot{entries[last].second, frames[last]})});
      }
      i = j;
    }
    if (added.empty()) return;
    std::vector<IndexEntry> merged;
    merged.reserve(_index.size() + added.size());
    std::merge(std::make_move_iterator(_index.begin()), std::make_move_iterator(_index.end()),
               std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()),
               std::back_inserter(merged), [](const IndexEntry& a, const IndexEntry& b) { return a.key < b.key; });
    _index = std::move(merged);
  }

  void applyOne(const BoxKey& key, const T& value, FrameRef frame) {
    auto it = lookup(key);
    if (it != _index.end() && it->key == key) {
      _slots[it->slot] = Slot{value, frame};
      ++_obsolete;
    } else {
      const quint32 slot = newSlot(Slot{value, frame});
      _index.insert(it, IndexEntry{key, slot});
    }
  }

  quint32 newSlot(Slot&& slot) {
    if (!_freeSlots.empty()) {
      const quint32 i = _freeSlots.back();
      _freeSlots.pop_back();
      _slots[i] = std::move(slot);
      return i;
    }
    _slots.push_back(std::move(slot));
    return static_cast<quint32>(_slots.size() - 1);
  }
  void freeSlot(quint32 i) {
    _slots[i].value = T();  // lets the record's memory go now
    _freeSlots.push_back(i);
  }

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
      reader.fields(_scratch, _textCache.get());
      return TypeAdapter<T>::read(_scratch);
    }
  }

  void expectFrames(std::size_t count) override {
    _textCache = std::make_unique<codec::TextCache>();
    _slots.reserve(count);
    _loadKeys.reserve(count);
  }

  // While opening, every frame gets a slot in file order; finishLoading keeps the last of each key.
  void takeFrame(BoxKey&& key, const char* value, std::size_t valueSize, FrameRef frame) override {
    if (valueSize == 0) {
      _slots.push_back(Slot{T(), frame});
      _loadKeys.push_back(LoadKey{std::move(key), true});
      return;
    }
    codec::Reader reader(value, valueSize, registry());
    try {
      T decoded = decode(reader);
      if (!reader.atEnd()) throw BoxDecodeError(QStringLiteral("bytes left after the value"));
      _slots.push_back(Slot{std::move(decoded), frame});
      _loadKeys.push_back(LoadKey{std::move(key), false});
    } catch (const BoxDecodeError& e) {
      throw BoxDecodeError(QStringLiteral("key \"%1\": %2").arg(key.toString(), e.message()));
    }
  }

  // Orders the frames by key (file order within a key) and replays each key's frames.
  void finishLoading() override {
    std::vector<std::pair<quint64, quint32>> order;  // (key prefix, frame number)
    order.reserve(_loadKeys.size());
    bool anyText = false;
    bool anyInt = false;
    for (std::size_t i = 0; i < _loadKeys.size(); ++i) {
      (_loadKeys[i].key.isText() ? anyText : anyInt) = true;
      order.emplace_back(_loadKeys[i].key.orderPrefix(), static_cast<quint32>(i));
    }
    const bool mixed = anyText && anyInt;
    std::sort(order.begin(), order.end(), [this, mixed](const auto& a, const auto& b) {
      const BoxKey& ka = _loadKeys[a.second].key;
      const BoxKey& kb = _loadKeys[b.second].key;
      if (mixed && ka.isInt() != kb.isInt()) return ka.isInt();
      if (a.first != b.first) return a.first < b.first;
      if (ka < kb) return true;
      if (kb < ka) return false;
      return a.second < b.second;
    });
    _index.reserve(order.size());
    for (std::size_t i = 0; i < order.size();) {
      std::size_t j = i + 1;
      while (j < order.size() && _loadKeys[order[j].second].key == _loadKeys[order[i].second].key) ++j;
      bool present = false;
      for (std::size_t k = i; k < j; ++k) {
        if (present) ++_obsolete;
        present = !_loadKeys[order[k].second].deleted;
        if (k + 1 < j || !present) freeSlot(order[k].second);
      }
      if (present) _index.push_back(IndexEntry{std::move(_loadKeys[order[j - 1].second].key), order[j - 1].second});
      i = j;
    }
    _loadKeys.clear();
    _loadKeys.shrink_to_fit();
    _textCache.reset();
  }

  void dropContent() override {
    _index.clear();
    _slots.clear();
    _freeSlots.clear();
    _loadKeys.clear();
    _scratch.clear();
    _textCache.reset();
  }

  void collectFrames(std::vector<FrameRef*>& out) override {
    out.reserve(_index.size());
    for (const IndexEntry& e : _index) out.push_back(&_slots[e.slot].frame);
  }

  struct LoadKey {
    BoxKey key;
    bool deleted;
  };

  std::vector<IndexEntry> _index;  // sorted by key
  std::vector<Slot> _slots;        // records; an index entry names its slot
  std::vector<quint32> _freeSlots;
  std::vector<LoadKey> _loadKeys;  // keys of the frames taken while opening
  FieldTable _scratch;             // reused while opening
  std::unique_ptr<codec::TextCache> _textCache;  // while opening
};

}  // namespace pm::store
