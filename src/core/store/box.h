#pragma once

#include "core/store/box_key.h"
#include "core/store/box_subscription.h"
#include "core/store/codec.h"
#include "core/store/field_table.h"
#include "core/store/local_times.h"
#include "core/store/store_errors.h"
#include "core/store/type_adapter.h"
#include "core/store/value.h"

#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace pm::store {

class BoxStore;

// The steps of a box's whole replacement, each told as it ends (tests stop a process there).
enum class ReplaceStep { Begun, Written, Flushed, Renamed };
using ReplaceSteps = std::function<void(ReplaceStep)>;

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
  // Empties the box whatever its record type (Box<T>::clear).
  virtual void clearContent() = 0;

 protected:
  struct FrameRef {
    qint64 offset = 0;
    quint32 length = 0;
  };

  BoxBase(QString name, QString directory, std::shared_ptr<const TypeRegistry> registry);

  // About how many frames the file holds, before they are taken; `file` holds the bytes the
  // frames point into, and a box may keep it to decode values later.
  virtual void expectFrames(std::size_t count, const std::shared_ptr<const char[]>& file) = 0;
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
  // Makes `frames` the whole data file: written beside it, flushed, then renamed over it, so that a
  // crash leaves the old file or the new one, never a part. Throws with the old file untouched.
  void replaceFile(const char* frames, qint64 size, const ReplaceSteps& atStep = {});
  void compactIfDue();
  void notify(const BoxEvent& event) { _listeners->notify(event); }

  int _obsolete = 0;

 private:
  friend class BoxStore;
  void open();  // openFiles, then readContent
  // Takes the lock and opens the data file. Throws with nothing held.
  void openFiles();
  // Reads and checks the frames of the file openFiles opened. Throws with the box closed.
  void readContent();
  void close();       // releases the lock, deletes the lock file, forgets the content
  void closeFiles();  // the same without touching the content (safe in the destructor)
  void readFrames(const std::shared_ptr<const char[]>& file, qint64 size);

 protected:
  // A frame taken while opening, for ordering the frames by key.
  struct LoadOrder {
    quint64 prefix;  // BoxKey::orderPrefix
    quint32 frame;   // position in the file
    bool deleted;
  };
  // Sorts by prefix, keeping file order among equal prefixes (a radix sort: the prefixes of
  // many keys cost far less to sort this way than by comparing).
  static void sortByPrefix(std::vector<LoadOrder>& order);

 private:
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
    const std::size_t n = _index.size();
    if constexpr (lazy) {
      if (_unbuilt > 0) {
        if (const std::size_t runs = runsFor(n); runs > 1) {
          buildInRuns(runs, &out);
          return out;
        }
        // The first full read copies each record as it is built, while it is still in the cache.
        InARow inARow(_rooms, _unbuilt, nullptr, _scratch, false);
        for (std::size_t i = 0; i < n; ++i) {
          prefetchAhead(i, n);
          if (i + writeAhead < n) prefetchForWrite(out.data() + i + writeAhead);
          const Slot& slot = _slots[_index[i].slot];
          if (slot.raw) build(slot, &inARow);
          out.push_back(*slot.value);
        }
        return out;
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      // Slots lie in file order, not key order: ask for them, then their records, ahead of the copy.
      if (i + 2 * readAhead < n) __builtin_prefetch(&_slots[_index[i + 2 * readAhead].slot]);
      if (i + readAhead < n) __builtin_prefetch(_slots[_index[i + readAhead].slot].value.get());
      out.push_back(*_slots[_index[i].slot].value);
    }
    return out;
  }
  // Calls f(key, value) for every entry in key order, without copying the values.
  template <typename F>
  void forEach(F&& f) const {
    buildAll();
    for (const IndexEntry& e : _index) f(e.key, *_slots[e.slot].value);
  }
  std::optional<T> get(const BoxKey& key) const {
    const auto it = lookup(key);
    if (it == _index.end() || !(it->key == key)) return std::nullopt;
    return valueAt(it->slot);
  }
  bool containsKey(const BoxKey& key) const {
    const auto it = lookup(key);
    return it != _index.end() && it->key == key;
  }
  int length() const override { return static_cast<int>(_index.size()); }

  void put(const BoxKey& key, const T& value) { putAll({{key, value}}); }

  void putAll(const std::vector<std::pair<BoxKey, T>>& entries) { write(entries); }
  // The same, taking the values over instead of copying them.
  void putAll(std::vector<std::pair<BoxKey, T>>&& entries) { write(entries); }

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

  // Replaces the whole content with `entries` at once (see replaceFile): a crash at any moment leaves
  // either the old content or the new one on disk. Listeners hear of every removed key, then of every
  // entry put.
  void replaceAll(std::vector<std::pair<BoxKey, T>>&& entries, const ReplaceSteps& atStep = {}) {
    ensureOpen();
    codec::Writer writer(registry());
    std::vector<quint32> lengths;
    lengths.reserve(entries.size());
    for (const auto& [key, value] : entries) {
      const qsizetype start = writer.beginFrame();
      writer.key(key);
      encode(writer, value);
      lengths.push_back(writer.endFrame(start));
    }
    replaceFile(writer.buffer().constData(), writer.buffer().size(), atStep);
    std::vector<FrameRef> frames(entries.size());
    qint64 offset = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      frames[i] = FrameRef{offset, lengths[i]};
      offset += lengths[i];
    }
    const std::vector<BoxKey> before = keys();
    dropContent();
    _obsolete = 0;
    if (!entries.empty()) apply(entries, frames);
    for (const BoxKey& key : before)
      if (!containsKey(key)) notify(BoxEvent{key, true});
    for (const auto& entry : entries) notify(BoxEvent{entry.first, false});
  }

  void clearContent() override { clear(); }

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
  // Defined below the class: an extern box type has them made with the rest of it, not in each user.
  Box(QString name, QString directory, std::shared_ptr<const TypeRegistry> registry);

 public:
  ~Box() override;

 private:
  // Entries given as a non-const vector have their values moved into the box.
  template <typename Entries>
  void write(Entries& entries) {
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

  // Records of a type with a field schema are checked when the box opens and built on first read:
  // until then `value` is empty and `raw` points at the stored value in the file buffer.
  static constexpr bool lazy = HasFieldSchema<T>;

  // A record of its own allocation, or one of the records a full read built side by side in a
  // block of room (see nextRoom), which only ends the record there.
  struct Release {
    bool own = true;
    void operator()(T* record) const noexcept {
      if (own) delete record;
      else record->~T();
    }
  };
  using Kept = std::unique_ptr<T, Release>;

  struct Slot {
    Slot() = default;
    Slot(const T& v, FrameRef f) : value(new T(v)), frame(f) {}
    Slot(T&& v, FrameRef f) : value(new T(std::move(v))), frame(f) {}
    Slot(FrameRef f, const char* r, quint32 n) : frame(f), raw(r), rawSize(n) {}
    mutable Kept value;  // apart, so that slots stay small and cheap to set up
    FrameRef frame;
    mutable const char* raw = nullptr;
    quint32 rawSize = 0;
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
  template <typename Entries>
  void apply(Entries& entries, const std::vector<FrameRef>& frames) {
    constexpr bool take = !std::is_const_v<Entries>;
    const auto slotOf = [&](std::size_t i) {
      if constexpr (take) return Slot(std::move(entries[i].second), frames[i]);
      else return Slot(entries[i].second, frames[i]);
    };
    if (entries.size() == 1) {
      applyOne(entries[0].first, slotOf(0));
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
        replaceSlot(it->slot, slotOf(last));
        ++_obsolete;
      } else {
        added.push_back(IndexEntry{entries[last].first, newSlot(slotOf(last))});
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

  void applyOne(const BoxKey& key, Slot&& filled) {
    auto it = lookup(key);
    if (it != _index.end() && it->key == key) {
      replaceSlot(it->slot, std::move(filled));
      ++_obsolete;
    } else {
      const quint32 slot = newSlot(std::move(filled));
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
    replaceSlot(i, Slot());  // lets the record's memory go now
    _freeSlots.push_back(i);
  }
  void replaceSlot(quint32 i, Slot&& slot) {
    if (_slots[i].raw) forgetRaw();
    _slots[i] = std::move(slot);
  }
  // One value fewer waits to be built; the file buffer goes with the last one.
  void forgetRaw() const { forgetBuilt(1); }
  void forgetBuilt(std::size_t count) const {
    if (count == 0) return;
    _unbuilt -= count;
    if (_unbuilt == 0) {
      _file.reset();
      _textCache.reset();
      _scratch = FieldTable();
    }
  }

  const T& valueAt(quint32 i) const {
    const Slot& slot = _slots[i];
    if constexpr (lazy) {
      if (!slot.value) build(slot);
    }
    return *slot.value;
  }

  // Builds every record not built yet, in key order: the records and their texts are then laid out
  // in memory in the order a full read copies them.
  void buildAll() const {
    if constexpr (lazy) {
      const std::size_t n = _index.size();
      if (_unbuilt == 0) return;
      if (const std::size_t runs = runsFor(n); runs > 1) {
        buildInRuns(runs, nullptr);
        return;
      }
      InARow inARow(_rooms, _unbuilt, nullptr, _scratch, false);
      for (std::size_t i = 0; _unbuilt > 0 && i < n; ++i) {
        prefetchAhead(i, n);
        const Slot& slot = _slots[_index[i].slot];
        if (slot.raw) build(slot, &inARow);
      }
    }
  }
  static constexpr std::size_t readAhead = 8;
  static constexpr std::size_t writeAhead = 4;
  // The room of a value about to be written (reserved, not made yet): asked for ahead of the write.
  [[gnu::always_inline]] static void prefetchForWrite(const T* at) {
    const auto start = reinterpret_cast<std::uintptr_t>(at);
    for (std::uintptr_t line = start & ~std::uintptr_t(63); line < start + sizeof(T); line += 64)
      __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
  }
  // Stored bytes lie in file order (and slots of records put later anywhere): a walk in key order
  // asks for them ahead of the reads, up to `n` (the slots after it may be another thread's).
  [[gnu::always_inline]] void prefetchAhead(std::size_t i, std::size_t n) const {
    if (i + 2 * readAhead < n) __builtin_prefetch(&_slots[_index[i + 2 * readAhead].slot]);
    if (i + readAhead < n) {
      // The whole record: the walk over its fields would otherwise wait on each of its lines in turn.
      const Slot& next = _slots[_index[i + readAhead].slot];
      if (next.raw) {
        const auto start = reinterpret_cast<std::uintptr_t>(next.raw);
        for (std::uintptr_t line = start & ~std::uintptr_t(63); line < start + next.rawSize; line += 64)
          __builtin_prefetch(reinterpret_cast<const void*>(line));
      }
    }
  }

  // Records in the writer's layout are read straight from the file's bytes; others through their fields.
  static consteval bool plainRecords() {
    if constexpr (requires { TypeAdapter<T>::plainReadable(); }) return TypeAdapter<T>::plainReadable();
    else return false;
  }

  // Blocks of room for records built in a row, allocated with the records' alignment.
  struct FreeRoom {
    void operator()(std::byte* room) const noexcept { ::operator delete(room, std::align_val_t(alignof(T))); }
  };
  using Rooms = std::vector<std::unique_ptr<std::byte[], FreeRoom>>;
  // Records in one block of room: about 96 KB, small enough to come from the heap.
  static constexpr std::size_t recordsPerRoom = std::max<std::size_t>(1, (96 << 10) / sizeof(T));

  // What records built in a row share: their local date-times' offsets and blocks of room for
  // their texts (a block of a few thousand characters holds the texts of a hundred records or so).
  // A run on a thread of its own has its own of everything the box would otherwise lend it, and
  // leaves the box's count of records to build to the caller (`apart`).
  struct InARow {
    InARow(Rooms& r, std::size_t toBuild, codec::TextCache* cache, FieldTable& table, bool onItsOwn,
           SharedLocalTimes* sharedTimes = nullptr)
        : times(sharedTimes), rooms(r), unbuilt(toBuild), textCache(cache), scratch(table), apart(onItsOwn) {}
    LocalTimes times;
    TextBlock texts{8192};
    T* room = nullptr;         // where the next record goes
    std::size_t roomLeft = 0;  // records that still fit there
    Rooms& rooms;              // where blocks of room go
    std::size_t unbuilt;       // records the run may still build (sizes the blocks of room)
    codec::TextCache* textCache;  // null: the box's
    FieldTable& scratch;
    bool apart;
    std::size_t built = 0;  // by a run apart
  };

  // A first full read of many records builds them on a few threads, each taking the next stretch of
  // the index in turn (the slots of different stretches are apart), so that a thread started late
  // or slowed down takes fewer; fewer records are not worth the threads.
  static constexpr std::size_t parallelFrom = 4096;
  static constexpr std::size_t maxRuns = 4;
  static constexpr std::size_t stretch = 256;  // records taken at once
  static std::size_t runsFor(std::size_t records) {
    if (records < parallelFrom) return 1;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min({maxRuns, cores, records / (parallelFrom / 2)});
  }

  // Builds every record not built yet on `runs` threads, this one among them, copying each into
  // (*out)[i] when out is given. `out` is sized here while the other threads build: a thread copies
  // the records it built before then once it sees it sized, or leaves them to this one at the end.
  // A failure leaves what build() leaves: the records built stay built, the failing one and those
  // not reached still wait. The error thrown is the one a read in a row would have met first: no
  // stretch is taken after a failure, and every stretch before it was, so the first failing record
  // in key order is among those that failed.
  void buildInRuns(std::size_t runs, std::vector<T>* out) const {
    const std::size_t n = _index.size();
    struct Run {
      Rooms rooms;
      std::size_t built = 0;
      std::vector<std::pair<std::size_t, std::size_t>> uncopied;  // built before out was sized
      std::size_t failedAt = 0;
      std::exception_ptr error;
    };
    std::vector<Run> done(runs);
    SharedLocalTimes times;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> sized{false};
    // The runs' rooms join the box's without a reallocation that could fail after the records are in
    // them: all of a run's rooms but its last are full (see nextRoom).
    _rooms.reserve(_rooms.size() + _unbuilt / recordsPerRoom + 2 * runs);
    const auto copyBuiltBefore = [&](Run& run) {
      for (const auto& [from, to] : run.uncopied)
        for (std::size_t k = from; k < to; ++k) (*out)[k] = *_slots[_index[k].slot].value;
      run.uncopied.clear();
    };
    const auto work = [&](std::size_t r) noexcept {
      Run& run = done[r];
      std::size_t i = 0;
      try {
        auto cache = std::make_unique<codec::TextCache>();
        FieldTable scratch;
        InARow inARow(run.rooms, 0, cache.get(), scratch, true, &times);
        bool copying = false;
        try {
          while (!failed.load(std::memory_order_relaxed)) {
            const std::size_t from = next.fetch_add(stretch, std::memory_order_relaxed);
            if (from >= n) break;
            const std::size_t to = std::min(n, from + stretch);
            // At most what is left to build, so that a run's rooms are full but for its last.
            inARow.unbuilt = (to - from) + (n - std::min(n, next.load(std::memory_order_relaxed)));
            if (out && !copying && sized.load(std::memory_order_acquire)) {
              copying = true;
              copyBuiltBefore(run);
            }
            for (i = from; i < to; ++i) {
              prefetchAhead(i, to);
              const Slot& slot = _slots[_index[i].slot];
              if (slot.raw) build(slot, &inARow);
              if (copying) (*out)[i] = *slot.value;
            }
            if (out && !copying) run.uncopied.emplace_back(from, to);
          }
        } catch (...) {
          run.built = inARow.built;
          throw;
        }
        run.built = inARow.built;
      } catch (...) {
        run.failedAt = i;
        run.error = std::current_exception();
        failed.store(true, std::memory_order_relaxed);
      }
    };
    std::vector<std::thread> threads;
    try {
      threads.reserve(runs - 1);
      for (std::size_t r = 1; r < runs; ++r) threads.emplace_back(work, r);
    } catch (const std::system_error&) {
      // No thread to be had: the threads started and this one take every stretch.
    }
    std::exception_ptr sizing;
    if (out) {
      try {
        out->resize(n);
        sized.store(true, std::memory_order_release);
      } catch (...) {
        sizing = std::current_exception();
      }
    }
    work(0);
    for (std::thread& t : threads) t.join();
    std::size_t built = 0;
    const Run* first = nullptr;
    for (Run& run : done) {
      built += run.built;
      for (auto& room : run.rooms) _rooms.push_back(std::move(room));
      if (run.error && (!first || run.failedAt < first->failedAt)) first = &run;
    }
    forgetBuilt(built);
    if (first) std::rethrow_exception(first->error);
    if (sizing) std::rethrow_exception(sizing);
    if (out)
      for (Run& run : done) copyBuiltBefore(run);
  }

  // Room for the records built in a row, side by side in key order: one allocation for a few
  // hundred records instead of one each (small enough to come from the heap, not a mapping made
  // and unmade each time). It stays until the box's content goes (a record replaced or removed
  // later leaves its place unused).
  T* nextRoom(InARow& inARow) const {
    if (inARow.roomLeft == 0) {
      const std::size_t count = std::clamp<std::size_t>(inARow.unbuilt, 1, recordsPerRoom);
      inARow.rooms.emplace_back(
          static_cast<std::byte*>(::operator new(count * sizeof(T), std::align_val_t(alignof(T)))));
      inARow.room = reinterpret_cast<T*>(inARow.rooms.back().get());
      inARow.roomLeft = count;
    }
    --inARow.roomLeft;
    return inARow.room++;
  }

  void build(const Slot& slot, InARow* inARow = nullptr) const {
    if constexpr (lazy) {
      codec::TextCache* const textCache = inARow && inARow->textCache ? inARow->textCache : _textCache.get();
      LastText* lastTexts = textCache ? textCache->lastByField.data() : nullptr;
      if constexpr (plainRecords()) {
        std::array<PlainField, std::size(TypeAdapter<T>::schema)> fields;
        // The payload after the tag.
        if (codec::plainFieldsOf<TypeAdapter<T>::schema, true>(slot.raw + 1, slot.rawSize - 1,
                                                               fields.data())) {
          TextBlock ownTexts;
          TextBlock& texts = inARow ? inARow->texts : ownTexts;
          texts.makeRoom(fields.data(), fields.size());
          LocalTimes* times = inARow ? &inARow->times : nullptr;
          for (PlainField& field : fields) field.times = times;
          if (inARow) {
            Kept record(new (nextRoom(*inARow)) T(), Release{false});
            TypeAdapter<T>::readPlain(fields.data(), lastTexts, *record);
            slot.value = std::move(record);
          } else {
            Kept record(new T());
            TypeAdapter<T>::readPlain(fields.data(), lastTexts, *record);
            slot.value = std::move(record);
          }
        }
      }
      if (!slot.value) {
        codec::Reader reader(slot.raw, slot.rawSize, registry());
        FieldTable& scratch = inARow ? inARow->scratch : _scratch;
        try {
          reader.u8();  // the tag, checked when the box opened
          reader.fields(scratch, textCache);
          slot.value = Kept(new T(TypeAdapter<T>::read(scratch)));
        } catch (const BoxDecodeError& e) {
          // Only an adapter whose read refuses what its schema let through gets here.
          throw BoxDecodeError(QStringLiteral("Cannot read box \"%1\": %2").arg(name(), e.message()));
        }
      }
      slot.raw = nullptr;
      if (inARow && inARow->unbuilt > 0) --inARow->unbuilt;
      if (inARow && inARow->apart) ++inARow->built;
      else forgetRaw();
    }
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
      checkTag(reader.u8());
      reader.fields(_scratch, _textCache.get());
      return TypeAdapter<T>::read(_scratch);
    }
  }

  void expectFrames(std::size_t count, const std::shared_ptr<const char[]>& file) override {
    _textCache = std::make_unique<codec::TextCache>();
    if constexpr (lazy) {
      _file = file;
      _checker = std::make_unique<codec::RecordChecker>();
    }
    _slots.reserve(count);
    _loadKeys.reserve(count);
    _loadOrder.reserve(count);
  }

  // Checks a stored record without building it; throws what decode would.
  // (Both compile to nothing where they cannot apply: an explicit instantiation makes every member.)
  void check(codec::Reader& reader) {
    if constexpr (lazy) {
      static_assert(eachFieldOnce(TypeAdapter<T>::schema), "a field schema names each field once");
      checkTag(reader.u8());
      _checker->check(reader, TypeAdapter<T>::schema);
    }
  }
  void checkTag(quint8 found) const {
    if constexpr (!std::is_same_v<T, Value>) {
      constexpr quint8 tag = TypeAdapter<T>::typeId + firstRecordTag;
      if (found == tag) return;
      const bool known = found >= firstRecordTag
                             ? registry().kind(quint8(found - firstRecordTag)) != TypeRegistry::Kind::Unknown
                             : codec::isBuiltInTag(found);
      if (!known) throw BoxDecodeError(QStringLiteral("unknown type tag %1").arg(found));
      throw BoxDecodeError(
          QStringLiteral("holds a value with tag %1 where a record with tag %2 belongs").arg(found).arg(tag));
    }
  }

  // While opening, every frame gets a slot in file order; finishLoading keeps the last of each key.
  void takeFrame(BoxKey&& key, const char* value, std::size_t valueSize, FrameRef frame) override {
    if (valueSize == 0) {
      _slots.emplace_back(frame, nullptr, 0);
      addLoadKey(std::move(key), true);
      return;
    }
    codec::Reader reader(value, valueSize, registry());
    try {
      if constexpr (lazy) {
        // The usual record, as the writer lays it out, passes in one walk; any other takes the full check.
        constexpr quint8 tag = TypeAdapter<T>::typeId + firstRecordTag;
        const bool plain = static_cast<quint8>(value[0]) == tag &&
                           codec::plainFieldsOf<TypeAdapter<T>::schema, false>(value + 1, valueSize - 1,
                                                                               nullptr) == value + valueSize;
        if (!plain) {
          check(reader);
          if (!reader.atEnd()) throw BoxDecodeError(QStringLiteral("bytes left after the value"));
        }
        _slots.emplace_back(frame, value, static_cast<quint32>(valueSize));
        ++_unbuilt;
      } else {
        T decoded = decode(reader);
        if (!reader.atEnd()) throw BoxDecodeError(QStringLiteral("bytes left after the value"));
        _slots.emplace_back(std::move(decoded), frame);
      }
      addLoadKey(std::move(key), false);
    } catch (const BoxDecodeError& e) {
      throw BoxDecodeError(QStringLiteral("key \"%1\": %2").arg(key.toString(), e.message()));
    }
  }

  void addLoadKey(BoxKey&& key, bool deleted) {
    (key.isText() ? _loadText : _loadInt) = true;
    _loadOrder.push_back(LoadOrder{key.orderPrefix(), static_cast<quint32>(_loadKeys.size()), deleted});
    _loadKeys.push_back(std::move(key));
  }

  // Orders the frames by key (file order within a key) and replays each key's frames.
  void finishLoading() override {
    using Order = LoadOrder;
    std::vector<Order>& order = _loadOrder;
    const bool anyText = _loadText;
    const bool anyInt = _loadInt;
    const auto byKey = [this](const Order& a, const Order& b) {
      const BoxKey& ka = _loadKeys[a.frame];
      const BoxKey& kb = _loadKeys[b.frame];
      if (ka < kb) return true;
      if (kb < ka) return false;
      return a.frame < b.frame;
    };
    if (anyText && anyInt) {
      std::sort(order.begin(), order.end(), byKey);  // integer keys first; prefixes of the two kinds do not compare
    } else {
      // Prefixes decide almost every comparison without touching the keys; runs of one prefix
      // are then put in full key order, file order within a key.
      sortByPrefix(order);
      for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i + 1;
        while (j < order.size() && order[j].prefix == order[i].prefix) ++j;
        if (j - i > 1) std::sort(order.begin() + i, order.begin() + j, byKey);
        i = j;
      }
    }
    // Keys of different prefix differ; only equal prefixes need the keys themselves.
    const auto sameKey = [this](const Order& a, const Order& b) {
      return a.prefix == b.prefix && _loadKeys[a.frame] == _loadKeys[b.frame];
    };
    // The slots kept are laid out again in key order, so that a full read walks them in a row.
    std::vector<Slot> kept;
    kept.reserve(order.size());
    _index.reserve(order.size());
    constexpr std::size_t ahead = 16;  // the keys and slots are gathered in key order: ask for them early
    for (std::size_t i = 0; i < order.size();) {
      if (i + ahead < order.size()) {
        __builtin_prefetch(&_loadKeys[order[i + ahead].frame]);
        // A slot may straddle two cache lines: ask for both.
        const char* slot = reinterpret_cast<const char*>(&_slots[order[i + ahead].frame]);
        __builtin_prefetch(slot);
        __builtin_prefetch(slot + sizeof(Slot) - 1);
      }
      std::size_t j = i + 1;
      while (j < order.size() && sameKey(order[j], order[i])) ++j;
      bool present = false;
      for (std::size_t k = i; k < j; ++k) {
        if (present) ++_obsolete;
        present = !order[k].deleted;
        if ((k + 1 < j || !present) && _slots[order[k].frame].raw) forgetRaw();
      }
      if (present) {
        const quint32 frame = order[j - 1].frame;
        _index.push_back(IndexEntry{std::move(_loadKeys[frame]), static_cast<quint32>(kept.size())});
        kept.push_back(std::move(_slots[frame]));
      }
      i = j;
    }
    _slots = std::move(kept);
    _freeSlots.clear();
    _loadKeys = {};
    _loadOrder = {};
    _loadText = _loadInt = false;
    _checker.reset();
    if (_unbuilt == 0) {
      _file.reset();
      _textCache.reset();
    }
  }

  void dropContent() override {
    _index.clear();
    _slots.clear();
    _rooms.clear();
    _freeSlots.clear();
    _loadKeys = {};
    _loadOrder = {};
    _loadText = _loadInt = false;
    _scratch.clear();
    _textCache.reset();
    _checker.reset();
    _file.reset();
    _unbuilt = 0;
  }

  void collectFrames(std::vector<FrameRef*>& out) override {
    out.reserve(_index.size());
    for (const IndexEntry& e : _index) out.push_back(&_slots[e.slot].frame);
  }

  std::vector<IndexEntry> _index;  // sorted by key
  mutable Rooms _rooms;            // before the slots: outlives them
  std::vector<Slot> _slots;        // records; an index entry names its slot
  std::vector<quint32> _freeSlots;
  std::vector<BoxKey> _loadKeys;     // keys of the frames taken while opening, in file order
  std::vector<LoadOrder> _loadOrder;  // the same frames, to be sorted by key
  bool _loadText = false;
  bool _loadInt = false;
  mutable FieldTable _scratch;     // reused while building records
  mutable std::unique_ptr<codec::TextCache> _textCache;  // while records wait to be built
  std::unique_ptr<codec::RecordChecker> _checker;        // while opening
  mutable std::shared_ptr<const char[]> _file;           // the bytes of values not built yet
  mutable std::size_t _unbuilt = 0;                      // values waiting in _file
};

template <typename T>
Box<T>::Box(QString name, QString directory, std::shared_ptr<const TypeRegistry> registry)
    : BoxBase(std::move(name), std::move(directory), std::move(registry)) {}

template <typename T>
Box<T>::~Box() = default;

// Every box type of the app is made once, in the library: the untyped box in box.cpp, each record type's
// box in its feature's domain/<feature>_boxes.cpp (declared extern after its adapter). The sources that
// use a box then compile none of its members.
extern template class Box<Value>;

}  // namespace pm::store
