#include "core/widgets/center_column.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace pm;

TEST(CenterColumn, ChildCentredAtTopAndNoWiderThan720) {
  auto* child = new QWidget;
  child->setMinimumHeight(50);
  std::unique_ptr<QWidget> wrapper(centerColumn(child));
  wrapper->resize(1000, 600);
  wrapper->show();
  QApplication::processEvents();
  EXPECT_EQ(child->parentWidget(), wrapper.get());
  EXPECT_EQ(child->width(), 720);
  EXPECT_EQ(child->x(), 140);
  EXPECT_EQ(child->y(), 0);

  wrapper->resize(500, 600);
  QApplication::processEvents();
  EXPECT_EQ(child->width(), 500);
  EXPECT_EQ(child->x(), 0);
}
