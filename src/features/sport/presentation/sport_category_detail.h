#pragma once

#include "core/async/task.h"
#include "features/home/presentation/category_screen_frame.h"
#include "features/sport/domain/sport_session.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace pm {

class BottomSheet;

// "Log Activity": a sport type (Running at first), a duration (30 minutes at first, picked in steps of 5
// up to 5 hours; a picked 0 is ignored) and "Save", which hands type and seconds to the log action. The
// sheet never closes itself.
class LogSportSheet : public QWidget {
  Q_OBJECT
 public:
  using Log = std::function<void(QString type, qint64 seconds)>;
  explicit LogSportSheet(Log onLog, QWidget* parent = nullptr);

  const QString& type() const { return _type; }
  int minutes() const { return _minutes; }
  void setType(const QString& type);
  // A picked duration: kept only when above 0.
  void pickMinutes(int minutes);
  QPushButton* durationButton() const { return _duration; }
  QPushButton* saveButton() const { return _save; }
  QList<QPushButton*> chips() const { return _chips; }

 private:
  void redraw();

  Log _onLog;
  QString _type = QStringLiteral("Running");
  int _minutes = 30;
  QList<QPushButton*> _chips;
  QPushButton* _duration;
  QPushButton* _save;
};

// The sport category's screen: the week's progress with four weeks, the chart of the last four weeks by
// type, the colour of each type and the sessions of one week; the enable card while sport is off.
class SportCategoryDetail : public CategoryScreenFrame {
  Q_OBJECT
 public:
  explicit SportCategoryDetail(ProviderContainer* container = nullptr);

  std::optional<int> selectedWeek() const { return _selected; }
  bool busy() const { return _busy; }
  // Opens the log sheet (turning sport on first when it is off).
  LogSportSheet* logActivity();
  // The health import: always "No new workouts found" on this desktop.
  Task<> syncFromHealth();
  // Asks, then deletes the session.
  Task<> confirmDelete(SportSession session);

 protected:
  void build(WidgetRef& ref) override;

 private:
  void select(int index, int count);

  bool _busy = false;
  std::optional<int> _selected;
};

}  // namespace pm
