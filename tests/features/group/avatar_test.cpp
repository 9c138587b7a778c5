// Avatars: their sizes, the membership's look, and images through the app's one cache.
#include "core/theme/app_theme.h"
#include "core/widgets/image_cache.h"
#include "core/widgets/user_avatar.h"
#include "features/group/presentation/member_avatar.h"
#include "support/raw_server.h"
#include "support/test_env.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace pm::test {
namespace {

QByteArray pngOf(QColor color, int side = 16) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QImage render(QWidget& w) {
  w.resize(w.sizeHint());
  return w.grab().toImage();
}

void saveShot(QWidget& w, const QString& name) {
  const QString out = QStringLiteral(PM_GALLERY_OUT);
  QDir().mkpath(out);
  ASSERT_TRUE(w.grab().save(out + QLatin1Char('/') + name + QStringLiteral(".png")));
}

TEST(AvatarGeometry, RingAndBadgeFollowTheRadius) {
  struct Case {
    double radius;
    std::optional<FocusMode> mode;
    double ring;
    double badge;
  };
  const Case cases[] = {
      {10, std::nullopt, 0, 11},                                               // badge at its least
      {10, FocusMode::normal, 0, 11},                                          // normal has no ring
      {10, FocusMode::holidays, 2, 11},                                        // 1.4 is raised to 2
      {16, FocusMode::blocus, 2.24, 17.6}, {28, FocusMode::blocus, 3.92, 22},  // badge at its most
      {40, FocusMode::holidays, 4, 22},                                        // ring at its most
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    EXPECT_NEAR(avatar_geometry::ringWidth(c.radius, c.mode), c.ring, 1e-9);
    EXPECT_NEAR(avatar_geometry::innerRadius(c.radius, c.mode), c.radius - c.ring, 1e-9);
    EXPECT_NEAR(avatar_geometry::badgeDiameter(c.radius), c.badge, 1e-9);
  }
  EXPECT_EQ(avatar_geometry::ringColor(FocusMode::blocus), QColor::fromRgba(0xFFE53935));
  EXPECT_EQ(avatar_geometry::ringColor(FocusMode::holidays), QColor::fromRgba(0xFF039BE5));
  EXPECT_FALSE(avatar_geometry::ringColor(FocusMode::normal));
  // The badge's lower right corner sits 2 past the avatar's.
  const QRectF badge = avatar_geometry::badgeRect({50, 50}, 28);
  EXPECT_DOUBLE_EQ(badge.right(), 80);
  EXPECT_DOUBLE_EQ(badge.bottom(), 80);
  EXPECT_DOUBLE_EQ(badge.width(), 22);
}

TEST(MemberAvatarLook, TakesTheMembershipsFacts) {
  GroupMember m;
  m.username = QString();
  m.activeStatus = TrackingCategory::study;
  m.focusMode = FocusMode::blocus;
  const AvatarLook look = memberAvatarLook(m, 26);
  EXPECT_EQ(look.initials, QStringLiteral("?"));
  ASSERT_TRUE(look.background);
  EXPECT_EQ(look.background->rgb(), QColor::fromRgba(0xFF4CAF50).rgb());
  EXPECT_NEAR(look.background->alphaF(), 0.6, 0.01);
  EXPECT_EQ(look.status, TrackingCategory::study);
  EXPECT_EQ(look.focusMode, FocusMode::blocus);
  m.username = QStringLiteral("élodie");
  EXPECT_EQ(memberAvatarLook(m, 26).initials, QStringLiteral("É"));
}

TEST(UserAvatarWidget, InitialsInWhiteOnAGivenBackgroundAndABadgeInTheCorner) {
  applyTheme(*qApp, Brightness::light);
  ProviderContainer container;
  UserAvatar avatar(AvatarLook{.imageUrl = {},
                               .initials = QStringLiteral("W"),
                               .radius = 28,
                               .background = QColor(Qt::black),
                               .status = TrackingCategory::sport,
                               .focusMode = FocusMode::blocus},
                    nullptr, &container);
  EXPECT_EQ(avatar.sizeHint(), QSize(60, 60));
  const QImage image = render(avatar);
  // The ring's middle (2 in from the circle's edge) is red, the badge's middle is the sport colour.
  EXPECT_EQ(image.pixelColor(30, 2 + 2).rgb(), QColor::fromRgba(0xFFE53935).rgb());
  const QPointF badge = avatar_geometry::badgeRect({30, 30}, 28).center();
  EXPECT_EQ(image.pixelColor(badge.toPoint() + QPoint(-8, 0)).rgb(), QColor::fromRgba(0xFFFF9800).rgb());
  // White initials on black: some white pixel in the middle.
  bool white = false;
  for (int x = 20; x < 40 && !white; ++x)
    for (int y = 20; y < 40 && !white; ++y) white = image.pixelColor(x, y).lightness() > 240;
  EXPECT_TRUE(white);
}

class ImageCacheTest : public ::testing::Test {
 protected:
  QString url(const char* path) const { return server.baseUrl() + QLatin1String(path); }
  bool settled(const QString& u) {
    return waitUntil([&] {
      const ImageCache::State s = cache.state(u);
      return s == ImageCache::State::ready || s == ImageCache::State::failed;
    });
  }
  RawServer server;
  ImageCache cache;
};

TEST_F(ImageCacheTest, LoadsOnceAndShowsTheImageInTheCircle) {
  server.on("GET", "/a.png", [](const RawServer::Request&, QTcpSocket* s) {
    RawServer::respond(s, 200, "image/png", pngOf(Qt::red));
  });
  const QString a = url("/a.png");
  EXPECT_TRUE(cache.image(a).isNull());
  EXPECT_EQ(cache.state(a), ImageCache::State::loading);
  cache.image(a);  // a second look while loading asks nothing more
  ASSERT_TRUE(settled(a));
  EXPECT_EQ(cache.state(a), ImageCache::State::ready);
  EXPECT_EQ(cache.image(a).size(), QSize(16, 16));
  EXPECT_EQ(server.requestCount("GET", "/a.png"), 1);

  ProviderContainer container(
      {imageCacheProvider.overrideWithValue(std::shared_ptr<ImageCache>(&cache, [](ImageCache*) {}))});
  UserAvatar avatar(AvatarLook{.imageUrl = a, .initials = QStringLiteral("Z"), .radius = 20}, nullptr,
                    &container);
  const QImage image = render(avatar);
  EXPECT_EQ(image.pixelColor(22, 22).rgb(), QColor(Qt::red).rgb());

  // Cleared (after a new profile picture): asked again.
  cache.clear();
  EXPECT_EQ(cache.state(a), ImageCache::State::absent);
  cache.image(a);
  ASSERT_TRUE(settled(a));
  EXPECT_EQ(server.requestCount("GET", "/a.png"), 2);
}

TEST_F(ImageCacheTest, FailedNotAnImageOrTooLargeLeavesTheEmptyCircle) {
  server.on("GET", "/missing.png",
            [](const RawServer::Request&, QTcpSocket* s) { RawServer::respond(s, 404, "text/plain", "no"); });
  server.on("GET", "/page.png", [](const RawServer::Request&, QTcpSocket* s) {
    RawServer::respond(s, 200, "text/html", "<html><body>hello</body></html>");
  });
  // Announced as larger than 5 MiB.
  server.on("GET", "/huge.png", [](const RawServer::Request&, QTcpSocket* s) {
    RawServer::respond(s, 200, "image/png", pngOf(Qt::red) + QByteArray(ImageCache::kMaxBytes + 10, '\0'));
  });
  // Without a length, sent on and on.
  server.on("GET", "/endless.png", [this](const RawServer::Request&, QTcpSocket* s) {
    server.endless(s,
                   "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n" + pngOf(Qt::red),
                   QByteArray(64 * 1024, 'x'));
  });
  ProviderContainer container(
      {imageCacheProvider.overrideWithValue(std::shared_ptr<ImageCache>(&cache, [](ImageCache*) {}))});
  for (const char* path : {"/missing.png", "/page.png", "/huge.png", "/endless.png"}) {
    SCOPED_TRACE(path);
    const QString u = url(path);
    cache.image(u);
    ASSERT_TRUE(settled(u));
    EXPECT_EQ(cache.state(u), ImageCache::State::failed);
    // The circle keeps its background; the initials are not drawn over a failed image.
    UserAvatar avatar(
        AvatarLook{
            .imageUrl = u, .initials = QStringLiteral("W"), .radius = 20, .background = QColor(Qt::black)},
        nullptr, &container);
    const QImage image = render(avatar);
    for (int x = 12; x < 32; ++x)
      for (int y = 12; y < 32; ++y)
        ASSERT_EQ(image.pixelColor(x, y).rgb(), QColor(Qt::black).rgb()) << x << "," << y;
    // Failed once, not asked again.
    cache.image(u);
    EXPECT_EQ(server.requestCount("GET", QByteArray(path)), 1);
  }
  EXPECT_LT(server.bytesSent(), 3 * ImageCache::kMaxBytes);
  // An address that is not http(s) is never fetched.
  cache.image(QStringLiteral("file:///etc/hostname"));
  EXPECT_EQ(cache.state(QStringLiteral("file:///etc/hostname")), ImageCache::State::failed);
}

TEST(AvatarGallery, RendersInBothThemes) {
  ProviderContainer container;
  for (const auto& [brightness, name] : {std::pair{Brightness::light, QStringLiteral("light")},
                                         std::pair{Brightness::dark, QStringLiteral("dark")}}) {
    applyTheme(*qApp, brightness);
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    GroupMember m;
    m.username = QStringLiteral("wren");
    for (const double r : {10.0, 12.0, 20.0, 28.0}) {
      layout->addWidget(new MemberAvatar(m, r, &row, &container));
      m.activeStatus = TrackingCategory::study;
    }
    m.focusMode = FocusMode::blocus;
    m.activeStatus = TrackingCategory::sleep;
    layout->addWidget(new MemberAvatar(m, 28, &row, &container));
    m.focusMode = FocusMode::holidays;
    m.activeStatus = TrackingCategory::screenTime;
    m.username.clear();
    layout->addWidget(new MemberAvatar(m, 28, &row, &container));
    AppUser me{.id = QStringLiteral("u"), .email = QStringLiteral("ada@example.com")};
    layout->addWidget(new UserAvatar(userAvatarLook(me, 28), &row, &container));
    layout->addWidget(new AvatarStatusBadge(TrackingCategory::sport, 28, &row));
    row.setAutoFillBackground(true);
    row.resize(row.sizeHint());
    saveShot(row, QStringLiteral("avatars_") + name);
  }
  applyTheme(*qApp, Brightness::light);
}

}  // namespace
}  // namespace pm::test
