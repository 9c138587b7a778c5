#pragma once

#include <QPointer>
#include <QWidget>

class QFrame;
class QVariantAnimation;

namespace pm {

// A modal panel that slides up from the bottom of a window over a dimmed scrim. A press on the scrim or
// Escape dismisses it; finish() closes it after the owner has its answer. It deletes itself once closed.
class BottomSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSlideMs = 250;
  static constexpr int kMaxWidth = 640;

  // `content` is placed under the drag handle; the sheet covers `context`'s window.
  BottomSheet(QWidget* context, QWidget* content);
  ~BottomSheet() override;

  void open();
  // Closes without emitting dismissed() (the owner answered already).
  void finish();
  QFrame* panel() const { return _panel; }
  // For content that draws a grab bar of its own.
  void setHandleVisible(bool visible);
  // Jumps the slide animation to its end (tests, reduced motion).
  void completeAnimation();
  // Sizes the panel again after its content changed what it needs.
  void relayout();

 Q_SIGNALS:
  // Closed by the scrim, Escape or the window going away.
  void dismissed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutPanel();
  void close(bool emitDismissed);

  QFrame* _panel;
  QWidget* _content;
  QFrame* _handle;
  QVariantAnimation* _slide;
  double _progress = 0;  // 0 hidden … 1 fully up
  bool _closing = false;
  bool _announced = false;
};

}  // namespace pm
