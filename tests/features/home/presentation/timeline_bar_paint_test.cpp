#include "features/home/presentation/timeline_bar_paint.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

namespace pm::timeline {
namespace {

// A backdrop that differs from pixel to pixel, so a blend that goes wrong shows.
QImage backdrop(QSize size, double scale) {
  QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  QPainter p(&image);
  QLinearGradient g(0, 0, size.width(), size.height());
  g.setColorAt(0, QColor(250, 250, 245));
  g.setColorAt(1, QColor(30, 40, 60, 200));
  p.fillRect(QRect(QPoint(), size), g);
  return image;
}

int maxChannelDiff(const QImage& a, const QImage& b) {
  int most = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                       std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  return most;
}

struct Look {
  const char* name;
  BarLook look;
};

const Look kLooks[] = {
    {"recorded",
     {false, QColor::fromRgba(0xD94CAF50), QColor::fromRgba(0), QColor::fromRgba(0x40000000), 0.5}},
    {"automatic",
     {false, QColor::fromRgba(0x802196F3), QColor::fromRgba(0), QColor::fromRgba(0xFF2196F3), 1}},
    {"planned",
     {false, QColor::fromRgba(0x402196F3), QColor::fromRgba(0), QColor::fromRgba(0xFF2196F3), 1.5}},
    {"sport",
     {true, QColor::fromRgba(0x33FF9800), QColor::fromRgba(0xB3FF9800), QColor::fromRgba(0x40000000), 0.5}},
    {"exam",
     {true, QColor::fromRgba(0x332196F3), QColor::fromRgba(0xB3F44336), QColor::fromRgba(0xFF2196F3), 1}},
};

// The slices stand for the box drawn directly: the ends, every straight run and the hatching's phase,
// at the widths around each joint and on a double-density screen. Blending pre-drawn layers rounds
// edge pixels by a step or two, nothing more.
TEST(BarSlices, DrawTheBoxAsDrawingItDoes) {
  for (const Look& look : kLooks)
    for (double scale : {1.0, 2.0})
      for (int w : {12, 13, 20, 47, 76, 77, 78, 79, 80, 81, 141, 142, 143, 230})
        for (int h : {1, 3, 9, 40}) {
          SCOPED_TRACE(testing::Message() << look.name << " " << w << "x" << h << " at " << scale);
          QImage direct = backdrop(QSize(w, h), scale), sliced = direct;
          {
            QPainter p(&direct);
            p.setRenderHint(QPainter::Antialiasing);
            paintBarBox(p, QRectF(0, 0, w, h), look.look);
          }
          {
            QPainter p(&sliced);
            p.setRenderHint(QPainter::Antialiasing);
            ASSERT_TRUE(paintBarBoxFromSlices(p, QSize(w, h), look.look));
          }
          EXPECT_LE(maxChannelDiff(direct, sliced), 3);
        }
}

TEST(BarSlices, LeaveWhatTheyCannotDrawExactly) {
  const BarLook look = kLooks[0].look;
  QImage image = backdrop(QSize(40, 20), 1);
  const QImage before = image;
  QPainter p(&image);
  EXPECT_FALSE(paintBarBoxFromSlices(p, QSize(11, 20), look));  // narrower than both ends
  p.translate(0.5, 0);
  EXPECT_FALSE(paintBarBoxFromSlices(p, QSize(30, 20), look));  // off the pixel grid
  p.resetTransform();
  p.rotate(10);
  EXPECT_FALSE(paintBarBoxFromSlices(p, QSize(30, 20), look));
  p.end();
  EXPECT_EQ(image, before);

  QImage fractional = backdrop(QSize(40, 20), 1.5);
  QPainter q(&fractional);
  EXPECT_FALSE(paintBarBoxFromSlices(q, QSize(30, 20), look));  // a screen at 150 %
}

// The banded fill is one fill, pixel for pixel: short and tall, off the pixel grid across, on it and
// off it down, with the corners of the view's columns and of the bars.
TEST(TallRoundedRect, IsOneFillPixelForPixel) {
  for (double radius : {8.0, 4.0})
    for (double top : {32.0, 32.5})
      for (double height : {10.0, 24.0, 25.0, 35.0, 36.0, 37.0, 60.0, 268.0, 1000.0})
        for (double left : {2.0, 2.3, 57.65}) {
          SCOPED_TRACE(testing::Message()
                       << "radius " << radius << " at " << left << "," << top << " height " << height);
          const QRectF r(left, top, 57.7, height);
          QImage one = backdrop(QSize(130, 1040), 1), banded = one;
          for (QImage* image : {&one, &banded}) {
            QPainter p(image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(90, 90, 110, 26));
            if (image == &one) p.drawRoundedRect(r, radius, radius);
            else drawTallRoundedRect(p, r, radius);
          }
          EXPECT_EQ(maxChannelDiff(one, banded), 0);
        }
}

}  // namespace
}  // namespace pm::timeline
