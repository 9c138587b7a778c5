#include "features/settings/application/data_export_service.h"

#include "core/utils/error.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"
#include "features/screen_time/data/sleep_history_repository.h"
#include "features/timer/data/session_repository.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

namespace pm {

namespace {
class NoChooser : public ExportFileChooser {
 public:
  Task<std::optional<QString>> choose(QString, QString) override { co_return std::nullopt; }
};

std::string utf8(const QString& text) { return text.toStdString(); }
}  // namespace

const Provider<std::shared_ptr<ExportFileChooser>> exportFileChooserProvider{
    [](Ref&) -> std::shared_ptr<ExportFileChooser> { return std::make_shared<NoChooser>(); },
    {.name = "exportFileChooserProvider"}};

QString exportInstant(const QDateTime& instant) {
  // ISODateWithMs writes UTC with "Z" and local time without a designator.
  if (instant.timeSpec() == Qt::UTC || instant.timeSpec() == Qt::LocalTime)
    return instant.toString(Qt::ISODateWithMs);
  return instant.toLocalTime().toString(Qt::ISODateWithMs);
}

void writeExportFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw Error(file.errorString());
  if (file.write(bytes) != bytes.size()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    throw Error(reason);
  }
  // The old file is replaced only here, once every byte is on disk.
  if (!file.commit()) throw Error(file.errorString());
}

Task<std::optional<QString>> exportJson(std::shared_ptr<ExportFileChooser> chooser, QString text) {
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  const QString start = !downloads.isEmpty() && QDir(downloads).exists() ? downloads : QString();
  const std::optional<QString> path = co_await chooser->choose(start, QString::fromLatin1(kExportFileName));
  if (!path || path->isEmpty()) co_return std::nullopt;
  writeExportFile(*path, text.toUtf8());
  co_return path;
}

DataExportService::DataExportService(std::shared_ptr<SessionRepository> sessions,
                                     std::shared_ptr<TopicRepository> topics,
                                     std::shared_ptr<PlanningRepository> planning,
                                     std::shared_ptr<SleepHistoryRepository> sleep,
                                     std::shared_ptr<ExportFileChooser> chooser)
    : _sessions(std::move(sessions)),
      _topics(std::move(topics)),
      _planning(std::move(planning)),
      _sleep(std::move(sleep)),
      _chooser(chooser ? std::move(chooser) : std::make_shared<NoChooser>()) {}

nlohmann::ordered_json DataExportService::buildJson() const {
  using Json = nlohmann::ordered_json;
  Json sessions = Json::array();
  for (const Session& s : _sessions->getAll()) {
    Json o = Json::object();
    o["id"] = utf8(s.id);
    o["durationSeconds"] = s.durationSeconds;
    o["completedAt"] = utf8(exportInstant(s.completedAt));
    o["completed"] = s.completed;
    o["mode"] = utf8(s.mode);
    o["topicId"] = s.topicId ? Json(utf8(*s.topicId)) : Json(nullptr);
    sessions.push_back(std::move(o));
  }
  Json topics = Json::array();
  for (const Topic& t : _topics->getAll()) {
    Json o = Json::object();
    o["id"] = utf8(t.id);
    o["name"] = utf8(t.name);
    o["colorValue"] = t.colorValue;
    o["isActive"] = t.isActive;
    topics.push_back(std::move(o));
  }
  Json planned = Json::array();
  for (const PlannedHours& p : _planning->getAll()) {
    Json o = Json::object();
    o["id"] = utf8(p.id);
    o["dateKey"] = utf8(p.dateKey);
    o["topicId"] = utf8(p.topicId);
    o["period"] = p.period;
    planned.push_back(std::move(o));
  }
  Json sleep = Json::array();
  for (const SleepRecord& r : _sleep->getAll()) {
    Json o = Json::object();
    o["id"] = utf8(r.id);
    o["date"] = utf8(r.date);
    o["bedtime"] = utf8(exportInstant(r.bedtime));
    o["wakeTime"] = utf8(exportInstant(r.wakeTime));
    o["source"] = utf8(r.source);
    sleep.push_back(std::move(o));
  }
  Json out = Json::object();
  out["schemaVersion"] = 2;
  out["sessions"] = std::move(sessions);
  out["topics"] = std::move(topics);
  out["plannedHours"] = std::move(planned);
  out["sleepRecords"] = std::move(sleep);
  return out;
}

QString DataExportService::encode(const nlohmann::ordered_json& value) {
  // Strict UTF-8: the texts came from QString, so every byte sequence is valid.
  return QString::fromStdString(value.dump(2));
}

Task<std::optional<QString>> DataExportService::exportData() const {
  const QString text = encode(buildJson());
  co_return co_await exportJson(_chooser, text);
}

const Provider<std::shared_ptr<DataExportService>> dataExportServiceProvider{
    [](Ref& ref) {
      return std::make_shared<DataExportService>(
          ref.watch(sessionRepositoryProvider), ref.watch(topicRepositoryProvider),
          ref.watch(planningRepositoryProvider), ref.watch(sleepHistoryRepositoryProvider),
          ref.watch(exportFileChooserProvider));
    },
    {.name = "dataExportServiceProvider"}};

}  // namespace pm
