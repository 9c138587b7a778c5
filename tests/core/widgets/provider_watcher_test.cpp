#include "core/widgets/provider_watcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

using namespace pm;

namespace {

inline const StateProvider<int> countProvider{[](Ref&) { return 0; }};
inline const StateProvider<bool> showExtraProvider{[](Ref&) { return true; }};
inline const StateProvider<QString> extraProvider{[](Ref&) { return QStringLiteral("extra"); }, {.autoDispose = true}};

class CountLabel : public ConsumerWidget {
 public:
  explicit CountLabel(ProviderContainer& container) : ConsumerWidget(nullptr, &container) {
    auto* layout = new QVBoxLayout(this);
    _label = new QLabel(this);
    layout->addWidget(_label);
  }
  QString text() const { return _label->text(); }

 protected:
  void build(WidgetRef& ref) override {
    QString text = QString::number(ref.watch(countProvider));
    if (ref.watch(showExtraProvider)) text += QLatin1Char(' ') + ref.watch(extraProvider);
    _label->setText(text);
  }

 private:
  QLabel* _label;
};

TEST(ProviderWatcher, RebuildsOncePerTurnAndDropsWatchesItNoLongerMakes) {
  ProviderContainer container;
  auto widget = std::make_unique<CountLabel>(container);
  widget->show();
  EXPECT_EQ(widget->text(), QStringLiteral("0 extra"));
  EXPECT_EQ(widget->buildCount(), 1);

  auto& count = container.notifier(countProvider);
  count.setState(1);
  count.setState(2);
  container.notifier(extraProvider).setState(QStringLiteral("more"));
  EXPECT_EQ(widget->buildCount(), 1);  // not before the event loop turns
  QCoreApplication::processEvents();
  EXPECT_EQ(widget->buildCount(), 2);
  EXPECT_EQ(widget->text(), QStringLiteral("2 more"));

  container.notifier(showExtraProvider).setState(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(widget->text(), QStringLiteral("2"));
  container.disposeUnused();
  EXPECT_FALSE(container.exists(extraProvider));  // no longer watched: dropped
  QCoreApplication::processEvents();
  EXPECT_EQ(widget->buildCount(), 3);

  widget.reset();
  count.setState(5);  // nobody rebuilds a dead widget
  QCoreApplication::processEvents();
  EXPECT_EQ(container.read(countProvider), 5);
}

TEST(ProviderWatcher, WatchesEndWithTheWidget) {
  ProviderContainer container;
  setRootContainer(&container);
  auto owner = std::make_unique<QWidget>();
  int builds = 0;
  auto* watcher = new ProviderWatcher(owner.get(), [&](WidgetRef& ref) {
    ++builds;
    ref.watch(extraProvider);
  });
  watcher->rebuildNow();
  container.disposeUnused();
  EXPECT_TRUE(container.exists(extraProvider));
  owner.reset();
  container.disposeUnused();
  EXPECT_FALSE(container.exists(extraProvider));
  EXPECT_EQ(builds, 1);
  setRootContainer(nullptr);
}

}  // namespace
