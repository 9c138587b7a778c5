#pragma once

#include "core/theme/app_theme.h"

#include <QLabel>

namespace pm {

// A plain-text label that cuts its text with an ellipsis to the width it gets; outside text (names
// from the store or the server) shows its first line only, and the whole text as a tooltip when cut.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
  ElidedLabel(TextStyle style, int weight, QWidget* parent = nullptr);

  void setFullText(const QString& text);
  const QString& fullText() const { return _full; }
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();
  QString _full;
};

}  // namespace pm
