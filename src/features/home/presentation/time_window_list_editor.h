#pragma once

#include "core/widgets/ui_helpers.h"
#include "features/home/domain/time_window.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace pm {

// The editor of a list of daily time windows. It keeps no list of its own beyond what it shows: every
// change ("Add", a picked time, a removal) builds a new list and hands it to the change action; the
// caller stores it and shows it again with setWindows. It neither sorts nor merges.
class TimeWindowListEditor : public QWidget {
  Q_OBJECT
 public:
  using Changed = std::function<void(const QList<TimeWindow>&)>;
  struct Options {
    QString title;
    QList<TimeWindow> windows;
    Changed onChanged;
    QString emptyText;
    std::optional<QColor> accent;  // none: the theme's primary colour
    IconRef icon = IconRef::material(MaterialIcon::timer);
  };
  explicit TimeWindowListEditor(Options options, QWidget* parent = nullptr);

  void setWindows(const QList<TimeWindow>& windows);
  const QList<TimeWindow>& windows() const { return _options.windows; }
  QColor accent() const;

  // Hands on the list with a picked start or end of window `index` (what a chip's picker does).
  void pickTime(int index, bool isStart, int minute);
  // Opens the time picker for a chip, as a tap on it does.
  void openPicker(int index, bool isStart);

 private:
  void rebuild();
  void hand(const QList<TimeWindow>& windows);

  Options _options;
  QVBoxLayout* _body;
};

}  // namespace pm
