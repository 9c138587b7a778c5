#include "features/home/presentation/timeline_bar_paint.h"

#include "features/home/presentation/timeline_geometry.h"

#include <QCache>
#include <QHashFunctions>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pm::timeline {

namespace {

constexpr double kRadius = 4;
constexpr int kCap = 6;     // columns at each end holding the rounded corners (radius plus the widest inset)
constexpr int kChunk = 64;  // straight middle columns per slice; a multiple of the hatch period
constexpr int kHatchPeriod = 4;

// Each layer is one drawing step of the box: blitting the layers in turn blends every pixel as the
// steps themselves do.
int layerCount(const BarLook& look) { return look.hatched ? 3 : 2; }

void paintLayers(QPainter& p, const QRectF& box, const BarLook& look, int first, int last) {
  const auto wanted = [&](int layer) { return layer >= first && layer <= last; };
  const double inset = look.borderWidth / 2;
  const QRectF outline = box.adjusted(inset, inset, -inset, -inset);
  if (look.hatched) {
    QPainterPath clip;
    clip.addRoundedRect(box, kRadius, kRadius);
    p.save();
    p.setClipPath(clip, Qt::IntersectClip);
    if (wanted(0)) p.fillRect(box, look.fill);
    if (wanted(1)) {
      p.setPen(QPen(look.line, 1.2));
      p.translate(box.topLeft());
      p.drawLines(hatchLines(box.width(), box.height()));
    }
    p.restore();
  } else if (wanted(0)) {
    p.setPen(Qt::NoPen);
    p.setBrush(look.fill);
    p.drawRoundedRect(outline, kRadius, kRadius);
  }
  if (wanted(layerCount(look) - 1)) {
    p.setPen(QPen(look.border, look.borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(outline, kRadius, kRadius);
  }
}

struct SliceKey {
  BarLook look;
  int height = 0;
  int width = 0;
  int scale = 1;
  friend bool operator==(const SliceKey&, const SliceKey&) = default;
};

size_t qHash(const SliceKey& k, size_t seed = 0) {
  return qHashMulti(seed, k.look.hatched, quint64(k.look.fill.rgba64()), quint64(k.look.line.rgba64()),
                    quint64(k.look.border.rgba64()), k.look.borderWidth, k.height, k.width, k.scale);
}

QCache<SliceKey, QImage>& sliceCache() {
  static QCache<SliceKey, QImage> cache(8 * 1024 * 1024);  // bytes
  return cache;
}

// The box at `key.width`, one layer under the other.
const QImage* slicesFor(const SliceKey& key) {
  QCache<SliceKey, QImage>& cache = sliceCache();
  if (const QImage* hit = cache.object(key)) return hit;
  const int layers = layerCount(key.look);
  auto* image =
      new QImage(key.width * key.scale, layers * key.height * key.scale, QImage::Format_ARGB32_Premultiplied);
  image->fill(Qt::transparent);
  {
    QPainter ip(image);
    ip.setRenderHint(QPainter::Antialiasing);
    ip.scale(key.scale, key.scale);
    for (int layer = 0; layer < layers; ++layer) {
      ip.save();
      ip.setClipRect(QRect(0, layer * key.height, key.width, key.height));
      paintLayers(ip, QRectF(0, layer * key.height, key.width, key.height), key.look, layer, layer);
      ip.restore();
    }
  }
  const qsizetype cost = image->sizeInBytes();
  if (!cache.insert(key, image, cost)) return nullptr;  // larger than the whole cache
  return cache.object(key);
}

}  // namespace

void paintBarBox(QPainter& p, const QRectF& box, const BarLook& look) {
  paintLayers(p, box, look, 0, layerCount(look) - 1);
}

bool paintBarBoxFromSlices(QPainter& p, QSize size, const BarLook& look) {
  const int w = size.width(), h = size.height();
  // A whole-pixel move of the origin keeps the blits on whole pixels (a view painting many bars).
  const QTransform world = p.worldTransform();
  if (w < 2 * kCap || h <= 0 || world.type() > QTransform::TxTranslate ||
      world.dx() != std::floor(world.dx()) || world.dy() != std::floor(world.dy()))
    return false;
  // Slices are blitted on whole device pixels, unscaled: only then are they the picture drawn directly.
  const QTransform device = p.deviceTransform();
  const double s = device.m11();
  if (device.type() > QTransform::TxScale || s != device.m22() || s < 1 || s != std::floor(s) || s > 8 ||
      device.dx() != std::floor(device.dx()) || device.dy() != std::floor(device.dy()))
    return false;
  const int scale = int(s);

  // The hatching repeats every 4 columns: the slices' width keeps their right end in phase with `w`.
  const int period = look.hatched ? kHatchPeriod : 1;
  const int base = 2 * kCap + kChunk;
  const int width = base + (((w - base) % period) + period) % period;
  const QImage* slices = slicesFor(SliceKey{look, h, width, scale});
  if (!slices) return false;

  p.save();
  p.setWorldTransform(QTransform::fromScale(1.0 / scale, 1.0 / scale) * world);
  const int H = h * scale;
  // Per layer: the left end with the first straight columns, further straight runs, the right end.
  for (int layer = 0, layers = layerCount(look); layer < layers; ++layer) {
    const int y = layer * H;
    int x = 0;
    while (x < w - kCap) {
      const int from = x == 0 ? 0 : kCap;
      const int n = std::min(x == 0 ? kCap + kChunk : kChunk, w - kCap - x);
      p.drawImage(QPointF(x * scale, 0), *slices, QRectF(from * scale, y, n * scale, H));
      x += n;
    }
    p.drawImage(QPointF((w - kCap) * scale, 0), *slices, QRectF((width - kCap) * scale, y, kCap * scale, H));
  }
  p.restore();
  return true;
}

// Qt hands a fill of more than about a hundred spans to its thread pool, and waking the pool costs more
// than filling a column: a tall background is filled in bands that stay on this thread. Each band fills
// a shorter rectangle with the same sides and corners, reaching past the band, clipped to the band's
// rows: every pixel is as one fill makes it.
void drawTallRoundedRect(QPainter& p, const QRectF& r, double radius) {
  constexpr int kBand = 30;  // three spans a row: 90, under the 96 that Qt hands to its pool
  const int capRows = int(std::ceil(radius)) + 1;  // rows holding a corner's arc, which cost more spans
  const int top = int(r.top()), bottom = int(r.bottom());
  if (r.top() != top || r.bottom() != bottom || bottom - top <= kBand || bottom - top < 4 * capRows) {
    p.drawRoundedRect(r, radius, radius);
    return;
  }
  const int reach = std::max(kBand, 2 * capRows);
  const int left = int(std::floor(r.left())) - 1, width = int(std::ceil(r.width())) + 3;
  for (int y = top; y < bottom;) {
    const int rows = y == top || bottom - y <= capRows ? capRows : std::min(kBand, bottom - capRows - y);
    const double from = std::max(r.top(), double(y - reach)),
                 to = std::min(r.bottom(), double(y + rows + reach));
    p.save();
    p.setClipRect(QRect(left, y, width, rows), Qt::IntersectClip);
    p.drawRoundedRect(QRectF(r.left(), from, r.width(), to - from), radius, radius);
    p.restore();
    y += rows;
  }
}

}  // namespace pm::timeline
