#pragma once

#include "features/group/presentation/stacked_bar_geometry.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace pm {

class InfoBubble;

// The thin bar under a goal tile: one segment per member, each its share of the group's target. Pointing
// at a segment shows that member's figure; pointing at the unfilled rest lists who is behind (over the
// limit for screen time). Grows in once, over 550 ms, when first shown.
class StackedProgressBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 12;
  static constexpr int kEntryMs = 550;

  StackedProgressBar(GroupRuleKind kind, QColor color, std::vector<MemberProgress> members, int targetMinutes,
                     QWidget* parent = nullptr);
  ~StackedProgressBar() override;

  // New inputs; the model is computed again only when the members or the target changed.
  void setInputs(GroupRuleKind kind, QColor color, std::vector<MemberProgress> members, int targetMinutes);

  const StackedBarModel& model() const { return _model; }
  BarHover hover() const { return _hover; }
  InfoBubble* bubble() const { return _bubble; }
  double entryValue() const { return _t; }
  void finishAnimation();
  // The hover as the pointer would set it; applied on the next turn of the event loop.
  void requestHover(BarHover hover);
  int recomputeCount() const { return _recomputes; }
  QSize sizeHint() const override { return {200, kHeight}; }
  QSize minimumSizeHint() const override { return {40, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void recompute();
  void applyHover(BarHover hover);
  void rebuildBubble();
  QColor segmentColor(int index) const;
  double barWidth() const;

  GroupRuleKind _kind;
  QColor _color;
  std::vector<MemberProgress> _members;
  int _target;
  StackedBarModel _model;
  BarHover _hover;
  double _t = 0;
  bool _animated = false;
  int _recomputes = 0;
  QVariantAnimation* _entry;
  QPointer<InfoBubble> _bubble;
};

}  // namespace pm
