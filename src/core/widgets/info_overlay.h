#pragma once

#include "core/async/clock.h"
#include "core/widgets/ui_helpers.h"

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace pm {

// The content of an information bubble: icon, title, detail and percent, in a row or a column.
class InfoBubbleContent : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QColor color;
    std::optional<IconRef> icon;
    std::optional<QString> title;
    std::optional<QString> detail;
    std::optional<int> percent;
    bool vertical = false;
  };
  explicit InfoBubbleContent(Options options, QWidget* parent = nullptr);
  // The texts shown, in reading order (tests and accessibility).
  QStringList texts() const;

 private:
  QStringList _texts;
};

// The bubble's frame: surface fill, a 1-wide border at 40 %, corners rounded 8 and a soft shadow.
// It ignores the pointer, so it never steals the hover of what it describes.
class InfoBubble : public QWidget {
  Q_OBJECT
 public:
  explicit InfoBubble(QWidget* content, std::optional<QColor> outlineColor = std::nullopt, QWidget* parent = nullptr);
  QWidget* content() const { return _content; }
  static constexpr int kShadow = 6;  // room for the shadow around the frame

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* _content;
  std::optional<QColor> _outline;
};

// Wraps a view and opens an information bubble over the window on hover, tap or long press.
class InfoOverlay : public QWidget {
  Q_OBJECT
 public:
  using BubbleBuilder = std::function<QWidget*()>;  // builds the bubble's content when it opens
  struct Options {
    bool preferBelow = false;
    bool enabled = true;
    bool tapToToggle = false;
    std::function<void()> onLongPress;  // replaces the default long press (show with barrier)
  };
  static constexpr int kLongPressMs = 500;

  InfoOverlay(QWidget* child, BubbleBuilder bubbleBuilder, Options options, QWidget* parent = nullptr);
  ~InfoOverlay() override;

  QWidget* child() const { return _child; }
  void setOptions(const Options& options);
  const Options& options() const { return _options; }

  // Opens the bubble unless disabled, already open or not laid out; with a barrier a press anywhere
  // else in the window closes it (the press still reaches its target).
  void showBubble(bool withBarrier = false);
  void removeBubble();
  void toggleBubble();
  bool isOpen() const { return !_bubble.isNull(); }
  InfoBubble* bubble() const { return _bubble; }

 Q_SIGNALS:
  void bubbleOpened();
  void bubbleClosed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watch(QWidget* w);
  void pressed(QPoint globalPos);
  void released();

  QWidget* _child;
  BubbleBuilder _builder;
  Options _options;
  QPointer<InfoBubble> _bubble;
  bool _barrier = false;
  bool _pressing = false;
  bool _longPressed = false;
  QPoint _pressPos;
  std::unique_ptr<Timer> _longPressTimer;
};

// Builds the InfoBubble for `content` inside `window`, sized to fit it (at most the window less 8).
InfoBubble* openBubbleIn(QWidget* window, QWidget* content, std::optional<QColor> outline);
// Opens that bubble beside a rectangle of the window, where overlayBubblePosition places it.
InfoBubble* showBubbleBeside(QWidget* window, QWidget* content, const QRectF& rectInWindow, bool preferBelow);

// The bubble of a part painted on `area`, beside the part's rectangle. Opened with a barrier, a press
// anywhere else in the window closes it and still reaches its target; a press on the area that `keeps`
// answers true for (the same part) leaves it to the area.
class AnchoredBubble : public QObject {
 public:
  explicit AnchoredBubble(QWidget* area) : _area(area) {}
  ~AnchoredBubble() override;
  // Replaces the open bubble; does nothing when the area cannot show one now (hidden, no window of its
  // own, an empty rectangle, no content).
  bool open(QRect rectInArea, const std::function<QWidget*()>& content, bool withBarrier,
            std::function<bool(QPoint areaPos)> keeps);
  void close();
  InfoBubble* bubble() const { return _bubble; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* _area;
  QPointer<InfoBubble> _bubble;
  bool _barrier = false;
  std::function<bool(QPoint)> _keeps;
};

}  // namespace pm
