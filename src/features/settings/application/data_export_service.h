#pragma once

#include "core/async/task.h"
#include "core/di/di.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace pm {

class SessionRepository;
class TopicRepository;
class PlanningRepository;
class SleepHistoryRepository;

// Where the user wants the export: the save dialog, behind this so tests answer a path or cancel.
class ExportFileChooser {
 public:
  virtual ~ExportFileChooser() = default;
  // The chosen path, or none when the user cancelled. `startDirectory` may be empty.
  virtual Task<std::optional<QString>> choose(QString startDirectory, QString suggestedName) = 0;
};

// The default chooses nothing; the app puts the desktop's save dialog here.
extern const Provider<std::shared_ptr<ExportFileChooser>> exportFileChooserProvider;

inline constexpr char kExportFileName[] = "wendmarsh_export.json";

// Writes `text` (UTF-8) to a file the user picks, starting in the downloads folder: its path, or none
// when cancelled. The file is replaced whole or not at all; a failure reaches the caller.
Task<std::optional<QString>> exportJson(std::shared_ptr<ExportFileChooser> chooser, QString text);
// The file write alone: throws with the reason when the file cannot be written.
void writeExportFile(const QString& path, const QByteArray& bytes);

// An instant as the export writes it: local time without a zone, UTC with "Z", milliseconds always.
QString exportInstant(const QDateTime& instant);

// The user's sessions, topics, planned periods and sleep records as one JSON file.
class DataExportService {
 public:
  DataExportService(std::shared_ptr<SessionRepository> sessions, std::shared_ptr<TopicRepository> topics,
                    std::shared_ptr<PlanningRepository> planning,
                    std::shared_ptr<SleepHistoryRepository> sleep,
                    std::shared_ptr<ExportFileChooser> chooser = nullptr);

  nlohmann::ordered_json buildJson() const;
  // Two-space indentation, keys in the order written.
  static QString encode(const nlohmann::ordered_json& value);
  Task<std::optional<QString>> exportData() const;

 private:
  std::shared_ptr<SessionRepository> _sessions;
  std::shared_ptr<TopicRepository> _topics;
  std::shared_ptr<PlanningRepository> _planning;
  std::shared_ptr<SleepHistoryRepository> _sleep;
  std::shared_ptr<ExportFileChooser> _chooser;
};

extern const Provider<std::shared_ptr<DataExportService>> dataExportServiceProvider;

}  // namespace pm
