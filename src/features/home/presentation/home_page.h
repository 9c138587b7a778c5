#pragma once

#include "core/di/di.h"

#include <QWidget>

class QVBoxLayout;

namespace pm {

class AppRouter;
class StudyStartButton;

// The page at "/home" until the home screen is built: a title bar with the focus-mode pill, a scrolling
// column of home sections, and the study panel over the bottom of the page (the column keeps room for
// the closed panel so nothing stays hidden under it).
class HomePage : public QWidget {
  Q_OBJECT
 public:
  // Room kept below the column for the closed panel.
  static constexpr int kPanelRoom = 140;

  explicit HomePage(AppRouter* router = nullptr, ProviderContainer* container = nullptr,
                    QWidget* parent = nullptr);

  // Where home sections are added, top to bottom (the panel stays over the page's bottom edge).
  QVBoxLayout* sections() const { return _sections; }
  StudyStartButton* panel() const { return _panel; }

 private:
  QVBoxLayout* _sections;
  StudyStartButton* _panel;
};

// The "/home" page.
QWidget* buildHomePage(AppRouter* router = nullptr, ProviderContainer* container = nullptr);

}  // namespace pm
