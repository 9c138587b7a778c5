#pragma once

#include "core/widgets/keyboard_items.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace pm {

// The sport types as chips in their colours, wrapping into rows as a flow row does: a tinted pill with
// the colour's dot and the type's name. The chips are painted by this one widget and hit-tested by their
// rectangles (a styled button per chip, each with its own style sheet, made the screen slow to build);
// a click on a chip (or Space on the one Tab reached) hands its type and colour to the pick action, the
// tooltip names it.
class SportColorChips : public KeyboardItems {
  Q_OBJECT
 public:
  static constexpr int kGap = 8;
  struct Chip {
    QString type;
    QColor color;
    QRect rect;  // in this widget, at the current width
  };
  using Pick = std::function<void(const QString& type, const QColor& color)>;

  SportColorChips(std::vector<Chip> chips, Pick onPick, QWidget* parent = nullptr);

  const std::vector<Chip>& chips() const { return _chips; }
  // The chip at a point, or -1.
  int chipAt(QPoint pos) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  int keyboardItemCount() const override { return int(_chips.size()); }
  void pressKeyboardItem(int item) override { pick(item); }
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void pick(int index);
  QSize chipSize(int index) const;
  // Places the chips in rows at a width; gives the height taken.
  int flow(int width, bool apply);

  std::vector<Chip> _chips;
  std::vector<int> _textWidths;
  // What the chips' buttons took from the style sheet.
  QFont _font;
  int _extraWidth = 0;  // beside the text
  int _chipHeight = 0;
  QMargins _contents;
  Pick _onPick;
  mutable QHash<int, int> _heights;
  int _pressed = -1;
};

}  // namespace pm
