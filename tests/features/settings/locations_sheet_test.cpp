// The locations sheet driven as a user would, and rendered in both themes to <build>/gallery.
#include "core/store/settings_keys.h"
#include "core/theme/app_theme.h"
#include "core/widgets/bottom_sheet.h"
#include "features/settings/presentation/locations_sheet.h"
#include "features/settings/presentation/locations_tile.h"
#include "features/timer/application/place_location_service.h"
#include "features/timer/data/saved_location_repository.h"
#include "support/place_fakes.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pm::test {
namespace {

class LocationsSheetTest : public ::testing::Test {
 protected:
  LocationsSheetTest() {
    store.init(dir.path());
    store.registerAdapter<SavedLocation>();
    store::setAppStore(&store);
    runSync(SavedLocationRepository::init(store));
    places = SavedLocationRepository::fromStore(nullptr, store);
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        savedLocationRepositoryProvider.overrideWithValue(places),
        sessionRepositoryProvider.overrideWithValue(std::static_pointer_cast<SessionRepository>(sessions)),
        geolocationProvider.overrideWithValue(std::static_pointer_cast<Geolocation>(geo)),
        locationServiceProvider.overrideWith(
            [](Ref& ref) -> std::shared_ptr<LocationService> { return ref.watch(placeLocationServiceProvider); }),
    });
    window.resize(480, 900);
    window.setAutoFillBackground(true);
    window.show();
  }
  ~LocationsSheetTest() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<LocationDialog*>(w)) delete w;
    delete sheet;
    container.reset();
    store.closeAll();
    store::setAppStore(nullptr);
    applyTheme(*qApp, Brightness::light);
  }

  void place(const QString& id, const QString& name, double metresNorth, double radius = 150) {
    SavedLocation p;
    p.id = id;
    p.name = name;
    p.lat = northOf(metresNorth);
    p.lon = kLon;
    p.radiusMeters = radius;
    runSync(places->save(p));
  }
  LocationsSheet* open() {
    sheet = openLocationsSheet(&window, container.get());
    sheet->completeAnimation();
    QApplication::processEvents();
    return sheet->findChild<LocationsSheet*>();
  }
  LocationDialog* dialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<LocationDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
  }
  // Answers the open dialog: with a text in its field (when it has one) and its accept button.
  void answer(const QString& text) {
    LocationDialog* d = dialog();
    ASSERT_TRUE(d);
    if (d->field()) d->field()->setText(text);
    d->acceptButton()->click();
    QApplication::processEvents();
  }
  QStringList names(LocationsSheet* s) {
    QStringList out;
    for (QWidget* e : s->entries()) out << e->findChild<QLabel*>(QStringLiteral("locationName"))->text();
    return out;
  }
  void save(const QString& name) {
    const QString out = QStringLiteral(PM_GALLERY_OUT);
    QDir().mkpath(out);
    ASSERT_TRUE(window.grab().save(out + QLatin1Char('/') + name + QStringLiteral(".png")));
  }

  VirtualTime time;
  LogCapture logs;
  QTemporaryDir dir;
  store::BoxStore store;
  std::shared_ptr<SavedLocationRepository> places;
  std::shared_ptr<MemorySessions> sessions = std::make_shared<MemorySessions>();
  std::shared_ptr<FakeGeolocation> geo = std::make_shared<FakeGeolocation>();
  std::unique_ptr<ProviderContainer> container;
  QWidget window;
  QPointer<BottomSheet> sheet;
};

TEST_F(LocationsSheetTest, RendersInBothThemes) {
  const std::pair<Brightness, QString> themes[] = {{Brightness::light, QStringLiteral("light")},
                                                   {Brightness::dark, QStringLiteral("dark")}};
  for (const auto& [b, theme] : themes) {
    applyTheme(*qApp, b);
    LocationsSheet* s = open();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->entries().isEmpty());
    EXPECT_TRUE(s->findChild<QLabel*>(QStringLiteral("locationsEmpty")));
    save(QStringLiteral("locations-empty-") + theme);
    sheet->finish();
    QApplication::processEvents();
  }
  place(QStringLiteral("p1"), QStringLiteral("University library"), 800, 400);
  place(QStringLiteral("p2"), QStringLiteral("Café Kafka"), 40, 2000);  // stored beyond the slider
  place(QStringLiteral("p3"), QStringLiteral("Home"), 12300, 20);
  for (const auto& [b, theme] : themes) {
    applyTheme(*qApp, b);
    LocationsSheet* s = open();
    ASSERT_TRUE(s->here());  // the sheet's own fix
    EXPECT_EQ(names(s), (QStringList{QStringLiteral("Café Kafka"), QStringLiteral("Home"),
                                     QStringLiteral("University library")}));
    QStringList distances, radii;
    for (QWidget* e : s->entries()) {
      distances << e->findChild<QLabel*>(QStringLiteral("locationDistance"))->text();
      radii << QString::number(e->findChild<QSlider*>(QStringLiteral("radiusSlider"))->value()) + QLatin1Char('/') +
                   e->findChild<QLabel*>(QStringLiteral("radiusValue"))->text();
    }
    EXPECT_EQ(distances, (QStringList{QStringLiteral("40 m away"), QStringLiteral("12 km away"),
                                      QStringLiteral("800 m away")}));
    EXPECT_EQ(radii, (QStringList{QStringLiteral("1000/1000 m"), QStringLiteral("50/50 m"), QStringLiteral("400/400 m")}));
    save(QStringLiteral("locations-") + theme);
    sheet->finish();
    QApplication::processEvents();
  }
}

TEST_F(LocationsSheetTest, AddingHereNamesThePlaceOrShowsTheSnackBar) {
  LocationsSheet* s = open();
  s->addButton()->click();
  ASSERT_TRUE(dialog());
  EXPECT_EQ(dialog()->titleLabel()->text(), QStringLiteral("Add location"));
  EXPECT_EQ(dialog()->field()->placeholderText(), QStringLiteral("Name (e.g. Library)"));
  answer(QStringLiteral("   "));  // blank: nothing
  QApplication::processEvents();
  EXPECT_TRUE(places->getAll().empty());
  EXPECT_TRUE(s->addButton()->isEnabled());

  s->addButton()->click();
  answer(QStringLiteral("  Library  "));
  ASSERT_TRUE(waitUntil([&] { return s->entries().size() == 1; }));
  EXPECT_EQ(places->getAll()[0].name, QStringLiteral("Library"));
  EXPECT_TRUE(s->addButton()->isEnabled());

  // Refused: the snack bar, and the button comes back.
  geo->permission = LocationPermission::deniedForever;
  geo->afterRequest = LocationPermission::deniedForever;
  s->addButton()->click();
  answer(QStringLiteral("Gym"));
  ASSERT_TRUE(waitUntil([&] { return window.findChild<QLabel*>(QStringLiteral("snackBar")) != nullptr; }));
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("snackBar"))->text(),
            QStringLiteral("Couldn’t get your location — check permission and try again."));
  EXPECT_TRUE(s->addButton()->isEnabled());
  EXPECT_EQ(places->getAll().size(), 1u);
  time.advance(Millis(4000));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(window.findChild<QLabel*>(QStringLiteral("snackBar")));
}

TEST_F(LocationsSheetTest, RenamingAndDeleting) {
  place(QStringLiteral("p1"), QStringLiteral("Cafe"), 10);
  sessions->add(QStringLiteral("s1"), northOf(10), kLon, QStringLiteral("p1"));
  LocationsSheet* s = open();
  ASSERT_EQ(s->entries().size(), 1);

  QTest::mouseClick(s->entries()[0], Qt::LeftButton, {}, QPoint(20, 12));
  ASSERT_TRUE(dialog());
  EXPECT_EQ(dialog()->titleLabel()->text(), QStringLiteral("Rename location"));
  EXPECT_EQ(dialog()->field()->text(), QStringLiteral("Cafe"));
  answer(QString());
  EXPECT_EQ(places->getAll()[0].name, QStringLiteral("Cafe"));
  QTest::mouseClick(s->entries()[0], Qt::LeftButton, {}, QPoint(20, 12));
  answer(QStringLiteral(" Aula "));
  ASSERT_TRUE(waitUntil([&] { return names(s) == QStringList{QStringLiteral("Aula")}; }));

  auto* remove = s->entries()[0]->findChild<QToolButton*>(QStringLiteral("deleteLocation"));
  EXPECT_EQ(remove->toolTip(), QStringLiteral("Delete location"));
  remove->click();
  ASSERT_TRUE(dialog());
  EXPECT_EQ(dialog()->titleLabel()->text(), QStringLiteral("Delete \"Aula\"?"));
  dialog()->cancelButton()->click();
  QApplication::processEvents();
  EXPECT_EQ(places->getAll().size(), 1u);
  s->entries()[0]->findChild<QToolButton*>(QStringLiteral("deleteLocation"))->click();
  answer(QString());
  ASSERT_TRUE(waitUntil([&] { return s->entries().isEmpty(); }));
  EXPECT_TRUE(places->getAll().empty());
  EXPECT_TRUE(sessions->get(QStringLiteral("s1")).locationId.isEmpty());
  EXPECT_EQ(sessions->get(QStringLiteral("s1")).lat, northOf(10));
}

TEST_F(LocationsSheetTest, TheRadiusChangesWhenTheDragEnds) {
  place(QStringLiteral("p1"), QStringLiteral("Campus"), 0, 150);
  sessions->add(QStringLiteral("s1"), northOf(600), kLon);
  LocationsSheet* s = open();
  auto* slider = s->entries()[0]->findChild<QSlider*>(QStringLiteral("radiusSlider"));
  slider->setSliderDown(true);
  slider->setSliderPosition(640);  // a drag snaps to 50-metre steps
  EXPECT_EQ(slider->value(), 650);
  EXPECT_EQ(s->entries()[0]->findChild<QLabel*>(QStringLiteral("radiusValue"))->text(), QStringLiteral("650 m"));
  EXPECT_EQ(places->getAll()[0].radiusMeters, 150);  // not while dragging
  slider->setSliderDown(false);
  ASSERT_TRUE(waitUntil([&] { return places->getAll()[0].radiusMeters == 650; }));
  ASSERT_TRUE(waitUntil([&] { return sessions->get(QStringLiteral("s1")).locationId == QStringLiteral("p1"); }));
}

TEST_F(LocationsSheetTest, TheSwitchStaysOffWhenRefusedAndTheSheetSaysWhy) {
  geo->permission = LocationPermission::deniedForever;
  geo->afterRequest = LocationPermission::deniedForever;
  LocationsSheet* s = open();
  EXPECT_FALSE(s->here());
  EXPECT_EQ(geo->calls, QStringList{QStringLiteral("check")});  // not requested, no position
  auto* note = s->findChild<QLabel*>(QStringLiteral("locationUnavailable"));
  ASSERT_TRUE(note);
  ASSERT_TRUE(waitUntil([&] { return note->isVisible(); }));
  EXPECT_EQ(note->text(),
            QStringLiteral("Location is not available on this desktop: it has no position source or "
                           "refuses it, so session locations stay off."));
  save(QStringLiteral("locations-unavailable-light"));
  s->captureSwitch()->click();
  QApplication::processEvents();
  EXPECT_FALSE(s->captureSwitch()->isChecked());
  EXPECT_FALSE(container->read(locationCaptureEnabledProvider));
  EXPECT_TRUE(note->isVisible());

  geo->permission = LocationPermission::whileInUse;
  s->captureSwitch()->click();
  ASSERT_TRUE(waitUntil([&] { return s->captureSwitch()->isChecked(); }));
  EXPECT_TRUE(store::settingsBool(*store::settingsBox(store), settings_keys::saveSessionLocations));
  EXPECT_FALSE(note->isVisible());

  // Refused only when switching on: the sheet says so then.
  s->captureSwitch()->click();
  ASSERT_TRUE(waitUntil([&] { return !s->captureSwitch()->isChecked(); }));
  EXPECT_FALSE(note->isVisible());  // switching off needs no position
  geo->permission = LocationPermission::denied;
  geo->afterRequest = LocationPermission::denied;
  s->captureSwitch()->click();
  ASSERT_TRUE(waitUntil([&] { return note->isVisible(); }));
  EXPECT_FALSE(s->captureSwitch()->isChecked());
}

TEST_F(LocationsSheetTest, AFailedPositionShowsNoDistances) {
  geo->fix.reset();
  place(QStringLiteral("p1"), QStringLiteral("Cafe"), 10);
  LocationsSheet* s = open();
  time.advance(Millis(10000));
  QApplication::processEvents();
  EXPECT_FALSE(s->here());
  EXPECT_FALSE(s->entries()[0]->findChild<QLabel*>(QStringLiteral("locationDistance")));
  EXPECT_TRUE(logs.contains("[locations] distance position failed: No position within the time limit"));
}

TEST_F(LocationsSheetTest, TheSettingsEntryOpensTheSheet) {
  auto* tile = new LocationsTile(container.get(), &window);
  tile->show();
  QTest::mouseClick(tile, Qt::LeftButton);
  QApplication::processEvents();
  sheet = window.findChild<BottomSheet*>();
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->findChild<LocationsSheet*>());
}

TEST(LocationsSheetValues, NamesAndSliderValues) {
  EXPECT_EQ(LocationsSheet::nameFrom(QStringLiteral("  Library ")), QStringLiteral("Library"));
  EXPECT_EQ(LocationsSheet::nameFrom(QStringLiteral(" \t ")), std::nullopt);
  const std::pair<double, int> cases[] = {{20, 50}, {50, 50}, {175, 175}, {1000, 1000}, {5000, 1000}, {qQNaN(), 150}};
  for (const auto& [radius, value] : cases) EXPECT_EQ(LocationsSheet::sliderValueFor(radius), value) << radius;
}

}  // namespace
}  // namespace pm::test
