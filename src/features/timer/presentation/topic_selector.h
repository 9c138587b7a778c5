#pragma once

#include "features/planning/domain/topic.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace pm {

class ClockAnimation;

// One topic as a chip: filled in its colour when selected, outlined otherwise; the change animates.
class TopicChip : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kAnimMs = 150;

  TopicChip(const Topic& topic, bool selected, QWidget* parent = nullptr);
  const Topic& topic() const { return _topic; }
  bool isSelectedChip() const { return _selected; }
  void setSelectedChip(bool selected);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Topic _topic;
  bool _selected;
  ClockAnimation* _anim;  // 0 plain … 1 selected
};

// "New": the entry to creating a topic.
class AddTopicChip : public QAbstractButton {
  Q_OBJECT
 public:
  explicit AddTopicChip(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The topics as chips in the given order, then "New", wrapped over rows. A tap on a chip selects its
// topic, or clears the selection when it is the selected one; the selector reports the choice and shows
// what it is given next (it keeps no choice of its own).
class TopicSelector : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGap = 8;
  using SelectCallback = std::function<void(std::optional<QString> topicId)>;

  TopicSelector(std::optional<QString> selectedTopicId, QList<Topic> topics, SelectCallback onSelect,
                std::function<void()> onAdd, QWidget* parent = nullptr);

  // Shows other topics or another selection; chips of unchanged topics stay (and animate).
  void setTopics(std::optional<QString> selectedTopicId, QList<Topic> topics);

  const std::optional<QString>& selectedTopicId() const { return _selected; }
  QList<TopicChip*> chips() const { return _chips; }
  AddTopicChip* addChip() const { return _add; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void tap(const QString& topicId);
  // The chips, then "New", in the order they flow.
  QList<QWidget*> items() const;

  std::optional<QString> _selected;
  QList<Topic> _topics;
  SelectCallback _onSelect;
  std::function<void()> _onAdd;
  QList<TopicChip*> _chips;
  AddTopicChip* _add;
};

}  // namespace pm
