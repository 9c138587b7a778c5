#pragma once

#include "core/di/di.h"
#include "core/widgets/ui_helpers.h"

#include <QAbstractButton>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace pm {

class BottomSheet;

// A round colour swatch; the chosen one is ringed in white and glows in its colour. An icon, when
// given, is drawn on it.
class TopicColorSwatch : public QAbstractButton {
  Q_OBJECT
 public:
  TopicColorSwatch(quint32 color, QWidget* parent = nullptr);
  quint32 color() const { return _color; }
  void setColor(quint32 color);
  void setMark(std::optional<IconRef> icon);
  QSize sizeHint() const override { return {40, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  quint32 _color;
  std::optional<IconRef> _mark;
};

// "New topic": a name, one of the palette's colours, and "Add", which creates the topic through the
// topic state holder and makes it the focus timer's topic. A blank name does nothing.
class AddTopicSheet : public QWidget {
  Q_OBJECT
 public:
  explicit AddTopicSheet(ProviderContainer* container = nullptr, QWidget* parent = nullptr);

  QLineEdit* nameField() const { return _name; }
  QPushButton* addButton() const { return _add; }
  QList<TopicColorSwatch*> swatches() const { return _swatches; }
  quint32 chosenColor() const { return _color; }

  void submit();

 Q_SIGNALS:
  // The topic is created and the timer has it: the sheet may close.
  void added();

 private:
  void choose(quint32 color);

  ProviderContainer* _container;
  QLineEdit* _name;
  QPushButton* _add;
  QList<TopicColorSwatch*> _swatches;
  quint32 _color;
  bool _busy = false;
};

// Opens the sheet over `context`'s window and focuses the name field. Dismissing it creates nothing.
BottomSheet* openAddTopicSheet(QWidget* context, ProviderContainer* container = nullptr);

}  // namespace pm
