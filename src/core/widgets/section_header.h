#pragma once

#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace pm {

// A text button at the end of a section title.
struct SectionHeaderAction {
  QString label;
  std::function<void()> onPressed;
};

// A section title with an optional trailing text button; `small` is the upper-case settings-list form.
class SectionHeader : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString title;
    std::optional<SectionHeaderAction> trailing;  // normal variant only
    bool small = false;
    std::optional<QMargins> spacing;  // small variant; none: 16 left, 20 top, 16 right, 6 bottom
  };
  explicit SectionHeader(Options options, QWidget* parent = nullptr);
  explicit SectionHeader(const QString& title, QWidget* parent = nullptr);

  QLabel* titleLabel() const { return _title; }
  QPushButton* trailingButton() const { return _trailing; }

 private:
  QLabel* _title = nullptr;
  QPushButton* _trailing = nullptr;
};

}  // namespace pm
