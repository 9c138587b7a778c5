#pragma once

#include "core/di/di.h"
#include "features/timer/domain/saved_location.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace pm {

class BottomSheet;

// A two-state switch drawn as a track with a sliding knob.
class SwitchButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit SwitchButton(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {52, 32}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A small dialog in the app's style: a title, an optional text or one text field, and two buttons.
class LocationDialog : public QDialog {
  Q_OBJECT
 public:
  struct Options {
    QString title;
    QString message;                    // shown when there is no field
    std::optional<QString> fieldText;   // a field with this text
    QString fieldHint;
    QString cancelLabel = QStringLiteral("Cancel");
    QString acceptLabel;
    bool destructive = false;           // the accept button in the error colour
  };
  explicit LocationDialog(Options options, QWidget* parent = nullptr);

  QLineEdit* field() const { return _field; }
  QPushButton* acceptButton() const { return _accept; }
  QPushButton* cancelButton() const { return _cancel; }
  QLabel* titleLabel() const { return _title; }

 private:
  QLabel* _title;
  QLineEdit* _field = nullptr;
  QPushButton* _accept;
  QPushButton* _cancel;
};

// The study places: the capture switch, "Add current location", and one entry per place with its
// distance, a delete button and a radius slider.
class LocationsSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kOpenFraction = 0.6;

  explicit LocationsSheet(ProviderContainer* container = nullptr, QWidget* parent = nullptr);

  // Checks the permission without asking and, unless refused, takes a position for the distances.
  void start();
  void rebuildList();

  SwitchButton* captureSwitch() const { return _switch; }
  QPushButton* addButton() const { return _add; }
  // The entries' widgets, in list order (object name "locationEntry").
  QList<QWidget*> entries() const;
  std::optional<std::pair<double, double>> here() const { return _here; }
  // Shows distances from this point (the sheet's own fix, or a test's).
  void setHere(double lat, double lon);
  // Says under the switch that the desktop gives no position (no source, or refused).
  void showLocationUnavailable(bool shown);

  // The text fields' answer: trimmed, none when blank.
  static std::optional<QString> nameFrom(const QString& text);
  // The slider's value for a stored radius.
  static int sliderValueFor(double radiusMeters);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void addHere();
  void rename(const SavedLocation& place);
  void confirmDelete(const SavedLocation& place);
  void saveRadius(SavedLocation place, int meters);
  QWidget* entryFor(const SavedLocation& place);
  void fitHeight(double fraction);

  ProviderContainer* _container;
  SwitchButton* _switch;
  QLabel* _unavailable;
  QPushButton* _add;
  QVBoxLayout* _list;
  std::optional<std::pair<double, double>> _here;
  Subscription _switchWatch;
  double _fraction = kOpenFraction;
  std::optional<int> _dragFrom;
  bool _busy = false;
};

// Opens the sheet over `context`'s window; it grows up to the window's full height when dragged.
BottomSheet* openLocationsSheet(QWidget* context, ProviderContainer* container = nullptr);

}  // namespace pm
