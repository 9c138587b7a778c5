#pragma once

#include "core/domain/category_progress.h"
#include "core/widgets/info_overlay.h"
#include "features/home/presentation/progress_dot_geometry.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QPainter;
class QVariantAnimation;

namespace pm {

// The bubble a dot shows: its title, detail and percentage in its colour; nullptr when it has none.
QWidget* dotBubbleContent(const DotInputs& in);

// Paints one dot centred in a box. Only the arc moves between two frames of the growth: the layers
// under and over it are kept as pictures until the inputs, the overflow tier, the scale or the box's
// size change.
class DotPainter {
 public:
  void paint(QPainter& p, const QRect& box, const DotInputs& in, double animated, double scale, qreal dpr);

 private:
  struct Layers {
    DotInputs in;
    int tier = -1;
    double scale = 0;
    qreal dpr = 0;
    QSize size;
    bool operator==(const Layers&) const = default;
  };
  static QString sharedKey(const Layers& k);
  template <typename Paint>
  static QPixmap layer(const Layers& k, Paint paint);
  static void paintUnder(QPainter& p, const DotFrame& frame);
  static void paintOver(QPainter& p, const DotInputs& in);

  Layers _key;
  QPixmap _under;
  QPixmap _over;
};

// One category's round progress glyph: overflow tiers past 100 %, the limit colours, level ornaments,
// the streak's flame and, with a title or subtitle, an information bubble (hover, hold or right-click)
// while tracked. The drawn progress grows from 0 to a new target over 600 ms.
class ProgressDot : public QWidget {
  Q_OBJECT
 public:
  using Options = DotInputs;
  explicit ProgressDot(Options options, QWidget* parent = nullptr);

  const Options& options() const { return _options; }
  // New inputs; the growth starts again only when the progress changed.
  void setOptions(Options options);
  // The drawn progress now.
  double animatedProgress() const { return _animated; }
  QVariantAnimation* animation() const { return _animation; }
  // Jumps to the end of the growth (pictures, tests).
  void finishAnimation();
  // Scales the drawing about its centre; the widget keeps room for `room` times its box.
  void setPaintScale(double scale, double room);
  double paintScale() const { return _scale; }
  InfoOverlay* overlay() const { return _overlay; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Canvas;
  void rebuildBubble();
  void resize();

  Options _options;
  double _animated = 0;
  double _scale = 1;
  double _room = 1;
  QVariantAnimation* _animation;
  Canvas* _canvas;
  QPointer<InfoOverlay> _overlay;
};

// A category's dot of size 30 for its progress: tracked progress, the category colour, tier-0 icon,
// limit scale for screen time, level, label as subtitle. Grows to 1.25 while selected; a tap (not a
// hold) runs the action.
class CategoryDot : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kSelectedScale = 1.25;
  static constexpr int kScaleMs = 200;

  CategoryDot(const CategoryProgress& progress, std::function<void()> onTap, bool selected,
              QWidget* parent = nullptr);
  // The dot's inputs for a progress.
  static DotInputs inputsFor(const CategoryProgress& progress);

  void setProgress(const CategoryProgress& progress);
  void setSelected(bool selected);
  bool isSelected() const { return _selected; }
  ProgressDot* dot() const { return _dot; }
  // Jumps to the end of the scale animation (pictures, tests).
  void finishAnimation();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ProgressDot* _dot;
  std::function<void()> _onTap;
  bool _selected = false;
  QVariantAnimation* _scaleAnimation;
  qint64 _pressedAtMs = -1;
};

}  // namespace pm
