#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

namespace pm {

class AppRouter;

// The first item followed by one dot per tracking category (study, screen time, sleep, sport); a dot
// is highlighted while the current path starts with its category's route, and a tap pushes that route.
// Vertically the items are 20 apart and, with labels, each dot has its category's label beneath it;
// horizontally they are spread evenly.
class LittleDotsRow : public QWidget {
  Q_OBJECT

 public:
  LittleDotsRow(AppRouter& router, double dotSize, Qt::Orientation axis, QWidget* firstItem, bool showLabels,
                QWidget* parent = nullptr);

  struct Dot {
    QString route;
    QString label;
    QRgb color;
  };
  static const std::vector<Dot>& dots();

 private:
  void updateHighlight();

  QPointer<AppRouter> _router;
  std::vector<QWidget*> _dotWidgets;
};

}  // namespace pm
