#include "core/widgets/center_column.h"

#include <QResizeEvent>
#include <QWidget>

#include <algorithm>

namespace pm {

namespace {
// Places its one child at the top centre, at most centerColumnMaxWidth wide.
class CenterColumn : public QWidget {
 public:
  CenterColumn(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
    _child->setParent(this);
    _child->setMaximumWidth(std::min(_child->maximumWidth(), centerColumnMaxWidth));
    QSizePolicy policy(QSizePolicy::Expanding, _child->sizePolicy().verticalPolicy());
    // A scroll area then asks for the height at the width it gives: wrapped text needs more when narrow.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  QSize sizeHint() const override { return _child->sizeHint().boundedTo(_child->maximumSize()); }
  QSize minimumSizeHint() const override { return _child->minimumSizeHint(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const int w = std::clamp(width, _child->minimumWidth(), _child->maximumWidth());
    return _child->hasHeightForWidth()
               ? std::max(_child->heightForWidth(w), _child->minimumSizeHint().height())
               : _child->sizeHint().height();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    placeChild();
  }
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    placeChild();
  }

 private:
  void placeChild() {
    const int w = std::clamp(width(), _child->minimumWidth(), _child->maximumWidth());
    const int h = std::clamp(height(), _child->minimumHeight(), _child->maximumHeight());
    _child->setGeometry(std::max(0, (width() - w) / 2), 0, w, h);
  }

  QWidget* _child;
};
}  // namespace

QWidget* centerColumn(QWidget* child, QWidget* parent) { return new CenterColumn(child, parent); }

}  // namespace pm
