#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "features/timer/domain/session.h"

#include <QAbstractButton>
#include <QDate>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace pm {

class BottomSheet;
class TopicSelector;

// Invalidates every view that counts sessions: the four progress providers, then both timelines.
void refreshSessionViews(ProviderContainer& container);

// Opens the editor for a stored session in a bottom sheet; nothing when no session has that id.
BottomSheet* openSessionEditor(QWidget* context, ProviderContainer* container, const QString& sessionId);

// A labelled box with a date ("EEE d MMM") and a time ("HH:mm"), red while in error.
class DateTimeField : public QAbstractButton {
  Q_OBJECT
 public:
  DateTimeField(QString label, QColor accent, QWidget* parent = nullptr);
  void setValue(const QDateTime& value, bool error);
  QString dateText() const;
  QString timeText() const;
  bool inError() const { return _error; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _label;
  QColor _accent;
  QDateTime _value;
  bool _error = false;
};

// The session editor: start, end and topic, "Save" while the span is valid, and delete. Nothing is
// written before "Save" or a confirmed delete; a failed write keeps the sheet open.
class EditSessionSheet : public QWidget {
  Q_OBJECT
 public:
  // How a date and a time are asked for; tests replace them.
  struct Pickers {
    std::function<Task<std::optional<QDate>>(QWidget* context, QDate initial, QDate first, QDate last)> date;
    std::function<Task<std::optional<int>>(QWidget* context, int minutes)> time;
    std::function<Task<bool>(QWidget* context, QString title, QString text)> confirmDelete;
  };
  static Pickers& pickers();
  static void resetPickers();

  EditSessionSheet(Session session, ProviderContainer* container = nullptr, QWidget* parent = nullptr);

  const QDateTime& start() const { return _start; }
  const QDateTime& end() const { return _end; }
  const std::optional<QString>& topicId() const { return _topicId; }
  bool valid() const { return _end > _start; }

  // A picked start that is not before the end moves the end 5 minutes past it; a picked end is kept.
  void setStart(const QDateTime& start);
  void setEnd(const QDateTime& end);
  void selectTopic(std::optional<QString> topicId);

  Task<> pickStart();
  Task<> pickEnd();
  Task<> save();
  Task<> remove();

  QPushButton* saveButton() const { return _save; }
  QToolButton* deleteButton() const { return _delete; }
  QLabel* spanLabel() const { return _span; }
  DateTimeField* startField() const { return _startField; }
  DateTimeField* endField() const { return _endField; }
  TopicSelector* topicSelector() const { return _topics; }
  QString title() const;

 Q_SIGNALS:
  // The write is done and the views refreshed: the sheet may close.
  void finished();

 private:
  Task<std::optional<QDateTime>> pick(QDateTime value);
  Task<> addTopic();
  void refresh();
  bool isSport() const { return _session.category == QLatin1String("sport"); }

  Session _session;
  ProviderContainer* _container;
  QDateTime _start;
  QDateTime _end;
  std::optional<QString> _topicId;
  bool _busy = false;
  DateTimeField* _startField;
  DateTimeField* _endField;
  QLabel* _span;
  QPushButton* _save;
  QToolButton* _delete;
  TopicSelector* _topics = nullptr;
};

}  // namespace pm
