// pellmoor-gallery: every shared component with sample data; switch the theme with the button on top.
#include "gallery_page.h"

#include "core/widgets/color_picker_dialog.h"
#include "core/widgets/scroll_time_picker.h"
#include "core/widgets/ui_helpers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace pm;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  applyTheme(app, Brightness::light);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Pellmoor gallery"));
  auto* central = new QWidget;
  auto* col = new QVBoxLayout(central);
  auto* bar = new QHBoxLayout;
  auto* toggle = new QPushButton(QStringLiteral("Dark theme"));
  auto* pickDuration = new QPushButton(QStringLiteral("Duration picker"));
  auto* pickTime = new QPushButton(QStringLiteral("Time-of-day picker"));
  auto* pickColor = new QPushButton(QStringLiteral("Colour dialog"));
  auto* result = new QLabel;
  for (QWidget* w : {static_cast<QWidget*>(toggle), static_cast<QWidget*>(pickDuration),
                     static_cast<QWidget*>(pickTime), static_cast<QWidget*>(pickColor), static_cast<QWidget*>(result)}) {
    bar->addWidget(w);
  }
  bar->addStretch(1);
  col->addLayout(bar);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  col->addWidget(scroll, 1);
  scroll->setWidget(gallery::buildGalleryPage());
  window.setCentralWidget(central);

  QObject::connect(toggle, &QPushButton::clicked, [&] {
    const bool dark = AppTheme::current().brightness() == Brightness::light;
    applyTheme(app, dark ? Brightness::dark : Brightness::light);
    toggle->setText(dark ? QStringLiteral("Light theme") : QStringLiteral("Dark theme"));
    scroll->setWidget(gallery::buildGalleryPage());
  });
  QObject::connect(pickDuration, &QPushButton::clicked, [&] {
    openScrollTimePicker(&window, 95, {}, [result](std::optional<int> m) {
      result->setText(m ? QStringLiteral("%1 min").arg(*m) : QStringLiteral("dismissed"));
    });
  });
  QObject::connect(pickTime, &QPushButton::clicked, [&] {
    openScrollTimePicker(&window, 450, {ScrollTimePickerMode::timeOfDay, 23, 15}, [result](std::optional<int> m) {
      result->setText(m ? QStringLiteral("%1 min after midnight").arg(*m) : QStringLiteral("dismissed"));
    });
  });
  QObject::connect(pickColor, &QPushButton::clicked, [&] {
    openColorPickerDialog(&window, QColor(0xFF2196F3), [result](std::optional<QColor> c) {
      result->setText(c ? c->name() : QStringLiteral("cancelled"));
    });
  });
  window.resize(1400, 900);
  window.show();
  return app.exec();
}
