#pragma once

#include "core/async/task.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QPushButton;
class QVariantAnimation;

namespace pm {

// The dialog's swatches, in their order.
inline constexpr std::array<QRgb, 16> kColorSwatches{
    0xFF4CAF50, 0xFF2196F3, 0xFFF44336, 0xFFFF9800, 0xFF9C27B0, 0xFF00BCD4, 0xFFE91E63, 0xFF8BC34A,
    0xFF607D8B, 0xFFFF5722, 0xFF795548, 0xFF3F51B5, 0xFF009688, 0xFFCDDC39, 0xFFFFEB3B, 0xFF673AB7};

// The wrapped grid of circular swatches; the one equal to the current colour is ringed.
class SwatchGrid : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSwatch = 32;
  static constexpr int kGap = 8;
  static constexpr int kGlow = 6;  // room around the grid for the glow
  static constexpr int kRingMs = 120;

  explicit SwatchGrid(int width, QWidget* parent = nullptr);
  void setCurrentColor(const QColor& color);
  // Centre of swatch i in widget coordinates.
  QPointF swatchCenter(int index) const;
  // Index of the ringed swatch, or -1.
  int selectedIndex() const;
  void completeAnimations();
  QSize sizeHint() const override;

 Q_SIGNALS:
  void swatchPicked(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  int indexAt(QPointF p) const;
  int _columns;
  QColor _current;
  std::array<double, 16> _ring{};
  std::array<QVariantAnimation*, 16> _anims{};
};

// A saturation-and-value area (300 wide, half as high, square corners) over a hue slider.
class FreeColorPicker : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 300;
  static constexpr int kHueHeight = 14;
  static constexpr int kGap = 12;

  explicit FreeColorPicker(QWidget* parent = nullptr);
  void setColor(const QColor& color);
  QColor color() const;
  QRect areaRect() const { return {0, 0, kWidth, kWidth / 2}; }
  QRect hueRect() const { return {0, kWidth / 2 + kGap, kWidth, kHueHeight}; }
  QSize sizeHint() const override { return {kWidth, kWidth / 2 + kGap + kHueHeight}; }

 Q_SIGNALS:
  void colorChanged(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  enum class Drag { none, area, hue };
  void dragTo(QPointF p);
  double _h = 0, _s = 0, _v = 0;  // kept apart so a grey keeps its hue
  Drag _drag = Drag::none;
};

// "Pick a color": swatches, a divider and the free picker; "Cancel" and "Select".
class ColorPickerDialog : public QDialog {
  Q_OBJECT
 public:
  ColorPickerDialog(const QColor& initial, QWidget* parent = nullptr);

  QColor color() const { return _color; }
  void setColor(const QColor& color);
  SwatchGrid* swatches() const { return _swatches; }
  FreeColorPicker* freePicker() const { return _picker; }
  QPushButton* selectButton() const { return _select; }
  QPushButton* cancelButton() const { return _cancel; }

 Q_SIGNALS:
  void colorChanged(const QColor& color);

 private:
  void refreshSelect();
  QColor _color;
  SwatchGrid* _swatches;
  FreeColorPicker* _picker;
  QPushButton* _select;
  QPushButton* _cancel;
};

// Opens the dialog window-modal over `context`; `onDone` runs once with the colour on "Select", or none when
// cancelled or dismissed. The dialog deletes itself when closed.
ColorPickerDialog* openColorPickerDialog(QWidget* context, const QColor& initial,
                                         std::function<void(std::optional<QColor>)> onDone);
Task<std::optional<QColor>> showColorPickerDialog(QWidget* context, QColor initial);

}  // namespace pm
