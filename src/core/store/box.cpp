#include "core/store/box.h"

#include "core/store/box_files.h"
#include "core/store/store_log.h"
#include "core/utils/log.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace pm::store {

namespace {
QByteArray native(const QString& path) { return QFile::encodeName(path); }

// A box is compacted when more than this many frames are obsolete, and more than this share of its keys.
constexpr int compactionMinObsolete = 60;
constexpr double compactionMinRatio = 0.15;
}  // namespace

BoxBase::BoxBase(QString name, QString directory, std::shared_ptr<const TypeRegistry> registry)
    : _name(std::move(name)), _directory(std::move(directory)), _registry(std::move(registry)) {}

BoxBase::~BoxBase() { closeFiles(); }

QString BoxBase::dataPath() const { return _directory + QLatin1Char('/') + _name + QLatin1String(files::dataExtension); }
QString BoxBase::lockPath() const { return _directory + QLatin1Char('/') + _name + QLatin1String(files::lockExtension); }
QString BoxBase::compactionPath() const {
  return _directory + QLatin1Char('/') + _name + QLatin1String(files::compactionExtension);
}

BoxSubscription BoxBase::listen(BoxListener callback) {
  const int id = _listeners->add(std::move(callback));
  return BoxSubscription(_listeners, id);
}

void BoxBase::ensureOpen() const {
  if (!isOpen()) throw Error(QStringLiteral("Box \"%1\" is not open").arg(_name));
}

void BoxBase::open() {
  openFiles();
  readContent();
}

void BoxBase::openFiles() {
  if (!files::exists(_directory)) files::makePrivateDirectory(_directory);  // deleted since the store started

  // The lock comes first, so that a box another instance holds is left alone, its compaction file included.
  _lockFd = files::lockBox(lockPath(), _name);
  try {
    const QString data = dataPath();
    const QString compaction = compactionPath();
    if (files::exists(data)) {
      files::removeIfExists(compaction);  // a compaction cut short before its rename
    } else if (files::exists(compaction)) {
      logLine(QStringLiteral("Restoring compacted file."));
      files::renameDurably(compaction, data);
    }
    _dataFd = ::open(native(data).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (_dataFd < 0) {
      const int err = errno;
      throw Error(QStringLiteral("Cannot open box \"%1\" (%2): %3").arg(_name, data, files::systemError(err)));
    }
  } catch (...) {
    files::unlockBox(_lockFd, lockPath());
    _lockFd = -1;
    throw;
  }
}

void BoxBase::readContent() {
  try {
    struct stat st;
    if (::fstat(_dataFd, &st) != 0) {
      const int err = errno;
      throw Error(QStringLiteral("Cannot read box \"%1\": %2").arg(_name, files::systemError(err)));
    }
    const qint64 size = st.st_size;
    const std::shared_ptr<const char[]> bytes(files::readAll(_dataFd, size, dataPath()));
    try {
      readFrames(bytes, size);
    } catch (const BoxDecodeError& e) {
      throw BoxDecodeError(QStringLiteral("Cannot read box \"%1\": %2").arg(_name, e.message()));
    }
  } catch (...) {
    dropContent();
    _obsolete = 0;
    if (_dataFd >= 0) ::close(_dataFd);
    _dataFd = -1;
    files::unlockBox(_lockFd, lockPath());
    _lockFd = -1;
    throw;
  }
}

void BoxBase::readFrames(const std::shared_ptr<const char[]>& file, qint64 size) {
  const char* data = file.get();
  // Sized from the file for records of about a hundred bytes; a walk over the length fields to
  // count them would cost a cache miss per frame, one after the other.
  const std::size_t frames = static_cast<std::size_t>(size / 128) + 4;
  expectFrames(frames, file);
  TextBlock keyTexts(8192);
  qint64 pos = 0;
  while (size - pos >= 4) {
    quint32 length;
    std::memcpy(&length, data + pos, 4);
    if (length < codec::frameOverhead || length > size - pos) break;
    quint32 stored;
    std::memcpy(&stored, data + pos + length - 4, 4);
    if (codec::crc32(data + pos, length - 4) != stored) break;
    codec::Reader reader(data + pos + 4, length - codec::frameOverhead, *_registry);
    BoxKey key = reader.key(&keyTexts);
    takeFrame(std::move(key), reader.position(), reader.remaining(), FrameRef{pos, length});
    pos += length;
  }
  finishLoading();
  _end = pos;
  if (pos < size) {
    logLine(QStringLiteral("Recovering corrupted box."));
    if (::ftruncate(_dataFd, pos) != 0) {
      const int err = errno;
      throw Error(QStringLiteral("Cannot cut the damaged end of box \"%1\": %2").arg(_name, files::systemError(err)));
    }
  }
}

void BoxBase::sortByPrefix(std::vector<LoadOrder>& order) {
  // Byte digits (few enough to scatter into without thrashing the cache), all counted in one read.
  constexpr int digitBits = 8;
  constexpr int passes = (64 + digitBits - 1) / digitBits;
  constexpr std::size_t radix = std::size_t(1) << digitBits;
  const auto digit = [](quint64 prefix, int pass) { return (prefix >> (pass * digitBits)) & (radix - 1); };
  std::vector<std::array<quint32, radix>> counts(passes);
  for (const LoadOrder& o : order)
    for (int pass = 0; pass < passes; ++pass) ++counts[pass][digit(o.prefix, pass)];
  std::vector<LoadOrder> other(order.size());
  for (int pass = 0; pass < passes; ++pass) {
    std::array<quint32, radix>& start = counts[pass];
    if (std::any_of(start.begin(), start.end(), [&](quint32 n) { return n == order.size(); }))
      continue;  // every prefix has the same digit here
    quint32 sum = 0;
    for (quint32& n : start) sum += std::exchange(n, sum);
    for (const LoadOrder& o : order) other[start[digit(o.prefix, pass)]++] = o;
    order.swap(other);
  }
}

void BoxBase::close() {
  closeFiles();
  dropContent();
}

void BoxBase::closeFiles() {
  if (_dataFd >= 0) ::close(_dataFd);
  _dataFd = -1;
  if (_lockFd >= 0) files::unlockBox(_lockFd, lockPath());
  _lockFd = -1;
  _obsolete = 0;
  _end = 0;
}

void BoxBase::cutTo(qint64 end) {
  _tailDirty = ::ftruncate(_dataFd, end) != 0;
}

qint64 BoxBase::appendFrames(const QByteArray& frames) {
  ensureOpen();
  if (_tailDirty) {
    cutTo(_end);
    if (_tailDirty) {
      const int err = errno;
      throw Error(QStringLiteral("Cannot write box \"%1\": %2").arg(_name, files::systemError(err)));
    }
  }
  const qint64 start = _end;
  if (!files::writeAll(_dataFd, frames.constData(), frames.size(), start)) {
    const int err = errno;
    cutTo(start);  // a partial frame would hide every frame written after it
    throw Error(QStringLiteral("Cannot write box \"%1\": %2").arg(_name, files::systemError(err)));
  }
  _end = start + frames.size();
  return start;
}

void BoxBase::truncateFile() {
  ensureOpen();
  if (::ftruncate(_dataFd, 0) != 0) {
    const int err = errno;
    throw Error(QStringLiteral("Cannot clear box \"%1\": %2").arg(_name, files::systemError(err)));
  }
  _end = 0;
  _tailDirty = false;
}

void BoxBase::compactIfDue() {
  if (_obsolete <= compactionMinObsolete || _obsolete <= compactionMinRatio * length()) return;
  try {
    compact();
  } catch (const std::exception&) {
    // The write itself went through; the next write tries again.
    logLine(storeLogTag() + QStringLiteral(" box \"%1\" compaction failed (%2)")
                                .arg(_name, describeException(std::current_exception())));
  }
}

void BoxBase::compact() {
  std::vector<FrameRef*> frames;
  collectFrames(frames);
  std::sort(frames.begin(), frames.end(), [](const FrameRef* a, const FrameRef* b) { return a->offset < b->offset; });

  const auto source = files::readAll(_dataFd, _end, dataPath());
  qint64 total = 0;
  for (const FrameRef* f : frames) total += f->length;
  std::unique_ptr<char[]> out(new char[total > 0 ? total : 1]);
  std::vector<qint64> offsets;
  offsets.reserve(frames.size());
  qint64 pos = 0;
  for (const FrameRef* f : frames) {
    std::memcpy(out.get() + pos, source.get() + f->offset, f->length);
    offsets.push_back(pos);
    pos += f->length;
  }

  replaceFile(out.get(), total);
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i]->offset = offsets[i];
  _obsolete = 0;
}

void BoxBase::replaceFile(const char* frames, qint64 size, const ReplaceSteps& atStep) {
  ensureOpen();
  const auto step = [&](ReplaceStep s) {
    if (atStep) atStep(s);
  };
  const QString beside = compactionPath();
  const int fd = ::open(native(beside).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int err = errno;
    throw Error(QStringLiteral("Cannot create %1: %2").arg(beside, files::systemError(err)));
  }
  step(ReplaceStep::Begun);
  // Flushed before the rename, so a crash never leaves a data file shorter than its content.
  bool written = files::writeAll(fd, frames, size, 0);
  if (written) step(ReplaceStep::Written);
  if (!written || ::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(native(beside).constData());
    throw Error(QStringLiteral("Cannot write %1: %2").arg(beside, files::systemError(err)));
  }
  ::close(fd);
  step(ReplaceStep::Flushed);
  try {
    files::renameDurably(beside, dataPath());
  } catch (...) {
    ::unlink(native(beside).constData());
    throw;
  }
  step(ReplaceStep::Renamed);
  _end = size;
  _tailDirty = false;
  const int newFd = ::open(native(dataPath()).constData(), O_RDWR | O_CLOEXEC);
  const int err = errno;
  ::close(_dataFd);
  _dataFd = newFd;
  if (newFd < 0) throw Error(QStringLiteral("Cannot reopen box \"%1\": %2").arg(_name, files::systemError(err)));
}

template class Box<Value>;

}  // namespace pm::store
