#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace pm {

// Inputs of one overflow paint.
struct OverflowPaintInputs {
  double value = 0;    // v
  QColor color;        // C
  double phase = 0;    // φ
  double entry = 1;    // e, already eased
  bool animate = true;
  double seed = 0;
};

// Draws the part inside the bar (base, overflow, seam, gloss, shimmer, tip glow) on a W × H area at the origin.
void paintOverflowBar(QPainter& painter, QSizeF size, const OverflowPaintInputs& in);
// Draws what reaches outside the bar (halo and sparks); the bar's area starts at `origin`.
void paintOverflowEffects(QPainter& painter, QPointF origin, QSizeF size, const OverflowPaintInputs& in);
// Its two parts: the halo, meant for the additive composition mode, and the sparks over it.
void paintOverflowHalo(QPainter& painter, QPointF origin, QSizeF size, const OverflowPaintInputs& in);
void paintOverflowSparks(QPainter& painter, QPointF origin, QSizeF size, const OverflowPaintInputs& in);

// A progress bar that keeps drawing past 100 %: `value` is the fraction of the target (1 = 100 %).
class OverflowProgressBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLoopMs = 1400;
  static constexpr int kEntryMs = 420;

  OverflowProgressBar(double value, QColor color, double height = 8, QWidget* parent = nullptr);
  ~OverflowProgressBar() override;

  void setValue(double value);
  double value() const { return _value; }
  void setColor(const QColor& color);

  // State seen by tests and the gallery.
  double entryValue() const;      // _entry, before easing
  bool loopRunning() const;       // _ctrl repeats
  double phase() const;           // _ctrl's value
  double seed() const { return _seed; }
  bool entryRunning() const;
  void completeEntry();           // jumps the slide-out to its end
  void setPhase(double phase);    // holds the loop at a phase (snapshots)
  OverflowPaintInputs paintInputs() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void syncAnim();
  void placeEffects();

  double _value;
  QColor _color;
  double _height;
  double _seed;
  QVariantAnimation* _ctrl;
  QVariantAnimation* _entry;
  double _entryValue = 0;
  double _phase = 0;
  QPointer<QWidget> _effects;  // sibling layer for the halo and sparks
};

}  // namespace pm
