#pragma once

#include "core/di/di.h"
#include "features/group/domain/group_records.h"
#include "features/group/domain/group_stats.h"
#include "features/home/presentation/progress_dot.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLayoutItem;
class QVariantAnimation;
class QVBoxLayout;

namespace pm {

class AppRouter;
class ProviderWatcher;
class WidgetRef;

// "1 member" for exactly one, else the count followed by " members".
QString memberCountText(int count);

// A group's team progress per goal kind as small dots, in the order study, screen time, sleep, sport;
// only the kinds the glimpse has a fraction for. Nothing when it has none. The row paints its dots
// itself, spaced as a row of progress dots, and they grow from nothing together as a progress dot does.
class GlimpseDots : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kDotSize = 22;

  explicit GlimpseDots(const GroupGlimpse& glimpse, QWidget* parent = nullptr);
  // The dots' inputs, in the order shown.
  const std::vector<DotInputs>& dots() const { return _dots; }
  // The drawn progress of a dot now.
  double animatedProgress(int dot) const;
  // Jumps to the end of the growth (pictures, tests).
  void finishAnimation();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int side(int dot) const;

  std::vector<DotInputs> _dots;
  std::vector<DotPainter> _painters;
  double _growth = 0;  // eased, from 0 to 1
  QVariantAnimation* _animation;
};

// One group: its name, the member count and the glimpse dots, then a chevron. A tap opens the group.
// The card paints its texts and chevron where a column of labels and an icon would have shown them; a
// name cut to the card's width has the whole name as the card's tooltip.
class GroupCard : public QWidget {
  Q_OBJECT
 public:
  GroupCard(Group group, AppRouter* router, ProviderContainer* container, QWidget* parent = nullptr);

  const Group& group() const { return _group; }
  // The name as shown: its first line, cut with an ellipsis to the room it has.
  QString shownName() const { return _shownName; }
  QString countLine() const { return _countText; }
  // The dots of the last glimpse; none while it loads or after a failure.
  GlimpseDots* dots() const { return _dots; }
  bool showsSpinner() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void build(WidgetRef& ref);

  Group _group;
  QPointer<AppRouter> _router;
  QFont _nameFont;
  QFont _countFont;
  QString _countText;
  QString _shownName;
  QLayoutItem* _nameSlot;
  QLayoutItem* _countSlot;
  QLayoutItem* _chevronSlot;
  QHBoxLayout* _trailing;
  QWidget* _spinner = nullptr;
  GlimpseDots* _dots = nullptr;
  ProviderWatcher* _watcher;
  bool _pressed = false;
};

// "Groups" on the home screen: one card per group of mine, then the tile that creates or joins one. A
// spinner while they load; the add tile alone when there are none or they could not be read.
class GroupListSection : public QWidget {
  Q_OBJECT
 public:
  GroupListSection(AppRouter* router = nullptr, ProviderContainer* container = nullptr,
                   QWidget* parent = nullptr);

  QList<GroupCard*> cards() const;
  QWidget* addTile() const { return _addTile; }
  bool showsSpinner() const;
  void rebuildNow();

 private:
  void build(WidgetRef& ref);

  ProviderContainer* _container;
  QPointer<AppRouter> _router;
  QVBoxLayout* _list;
  QWidget* _addTile;
  QWidget* _spinner = nullptr;
  ProviderWatcher* _watcher;
  std::vector<Group> _shown;
  bool _built = false;
};

}  // namespace pm
