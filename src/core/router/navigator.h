#pragma once

#include <QPixmap>
#include <QPointer>
#include <QStackedWidget>

#include <vector>

namespace pm {

// A page stack shown one page at a time; a new top page cross-fades in over the old one
// (opacity effect, ease-in-out). Owns its pages.
class Navigator : public QStackedWidget {
  Q_OBJECT

 public:
  explicit Navigator(QWidget* parent = nullptr);

  // Makes `pages` the stack, bottom first: pages no longer listed are deleted, new ones adopted.
  void setPages(const std::vector<QWidget*>& pages);
  const std::vector<QPointer<QWidget>>& pages() const { return _pages; }
  QWidget* top() const { return _pages.empty() ? nullptr : _pages.back().data(); }

  static constexpr int kTransitionMs = 300;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void crossFade(const QPixmap& from, QWidget* to);

  std::vector<QPointer<QWidget>> _pages;
};

}  // namespace pm
