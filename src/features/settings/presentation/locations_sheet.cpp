#include "features/settings/presentation/locations_sheet.h"

#include "core/di/container_or.h"
#include "core/services/geolocation.h"
#include "core/services/location_service.h"
#include "core/theme/app_theme.h"
#include "core/utils/error.h"
#include "core/utils/geo_utils.h"
#include "core/utils/log.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/ui_helpers.h"
#include "features/timer/application/place_location_service.h"
#include "features/timer/data/saved_location_repository.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pm {

namespace {

const QString kSnack = QStringLiteral("Couldn’t get your location — check permission and try again.");
constexpr char16_t kDeleteGlyph = 0xE872;  // "delete_outline" of the Material icon font
constexpr int kRadiusMin = 50;
constexpr int kRadiusMax = 1000;
constexpr int kRadiusStep = 50;

// An entry that answers a click anywhere outside its own buttons and slider.
class ClickFrame : public QFrame {
 public:
  std::function<void()> onClick;
  using QFrame::QFrame;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick();
  }
};

QLabel* label(const QString& text, TextStyle style, QWidget* parent, TextColor color = TextColor::normal,
              int weight = -1) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  styleLabel(l, style, weight, kDefaultSpacing, color);
  return l;
}

// Asks for the position the distances are measured from; a refusal asks nothing and is said.
Task<> takeDistancePosition(QPointer<LocationsSheet> sheet, std::shared_ptr<Geolocation> geolocation) {
  try {
    const LocationPermission permission = co_await geolocation->checkPermission();
    if (isLocationRefused(permission)) {
      if (sheet) sheet->showLocationUnavailable(true);
      co_return;
    }
    const GeoFix fix = co_await geolocation->currentPosition(PlaceLocationService::kHereTimeLimit);
    if (!isUsableFix(fix.lat, fix.lon)) throw Error(QStringLiteral("the position is not a valid fix"));
    if (sheet) sheet->setHere(fix.lat, fix.lon);
  } catch (...) {
    logLine(QStringLiteral("[locations] distance position failed: ") + describeException(std::current_exception()));
  }
}

// Switching on stays off without a position source or permission: the sheet says so.
Task<> switchCapture(QPointer<LocationsSheet> sheet, std::shared_ptr<LocationService> service, bool on) {
  const bool result = co_await service->setEnabled(on);
  if (sheet && on) sheet->showLocationUnavailable(!result);
}

Task<> addPlaceHere(QPointer<LocationsSheet> sheet, std::shared_ptr<LocationService> service, QString name,
                    std::function<void(bool)> done) {
  bool ok = true;
  try {
    co_await service->addLocationHere(name);
  } catch (...) {
    ok = false;
  }
  if (sheet) done(ok);
}

Task<> savePlace(QPointer<LocationsSheet> sheet, std::shared_ptr<SavedLocationRepository> places, SavedLocation place,
                 std::shared_ptr<PlaceLocationService> retag) {
  co_await places->save(place);
  if (retag) co_await retag->retagSessions(place);
  if (sheet) sheet->rebuildList();
}

Task<> deletePlace(QPointer<LocationsSheet> sheet, std::shared_ptr<LocationService> service, QString id) {
  co_await service->deleteLocation(id);
  if (sheet) sheet->rebuildList();
}

// Opens the dialog over the sheet's window; `onAccept` gets the field's text.
void openDialog(QWidget* over, LocationDialog::Options options, std::function<void(QString)> onAccept) {
  auto* dialog = new LocationDialog(std::move(options), over->window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, onAccept](int result) {
    if (result == QDialog::Accepted) onAccept(dialog->field() ? dialog->field()->text() : QString());
  });
  dialog->adjustSize();
  const QPoint centre = over->window()->mapToGlobal(over->window()->rect().center());
  dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
  dialog->open();
  if (dialog->field()) dialog->field()->setFocus();
}

}  // namespace

// ---- SwitchButton ----

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
}

void SwitchButton::paintEvent(QPaintEvent*) {
  const ThemeColors& c = themeColors();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
  const qreal r = track.height() / 2;
  if (isChecked()) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.primary);
  } else {
    p.setPen(QPen(c.outline, 2));
    p.setBrush(c.surfaceContainerHighest);
  }
  p.drawRoundedRect(track, r, r);
  const qreal knob = isChecked() ? track.height() - 8 : track.height() - 16;
  const qreal cx = isChecked() ? track.right() - r : track.left() + r;
  p.setPen(Qt::NoPen);
  p.setBrush(isChecked() ? c.onPrimary : c.outline);
  p.drawEllipse(QPointF(cx, track.center().y()), knob / 2, knob / 2);
}

// ---- LocationDialog ----

LocationDialog::LocationDialog(Options options, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("pmLocationDialog"));
  setWindowTitle(options.title);
  QFrame* surface = dialogSurface(this, 320);
  auto* col = new QVBoxLayout(surface);
  col->setContentsMargins(24, 24, 24, 16);
  col->setSpacing(16);

  _title = label(options.title, TextStyle::headlineSmall, surface);
  _title->setObjectName(QStringLiteral("pmDialogTitle"));
  _title->setMaximumWidth(400);
  if (!options.fieldText) {
    // At most two lines, cut with an ellipsis.
    const QFontMetrics metrics(_title->font());
    const QString elided = metrics.elidedText(options.title, Qt::ElideRight, 400 * 2 - metrics.averageCharWidth() * 4);
    _title->setText(elided);
    _title->setMaximumHeight(metrics.lineSpacing() * 2 + 2);
  }
  col->addWidget(_title);
  if (options.fieldText) {
    _field = new QLineEdit(*options.fieldText, surface);
    _field->setPlaceholderText(options.fieldHint);
    _field->setObjectName(QStringLiteral("pmLocationName"));
    col->addWidget(_field);
    connect(_field, &QLineEdit::returnPressed, this, &QDialog::accept);
  } else if (!options.message.isEmpty()) {
    col->addWidget(label(options.message, TextStyle::bodyMedium, surface, TextColor::subdued));
  }

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  actions->addStretch(1);
  _cancel = new QPushButton(options.cancelLabel, surface);
  _cancel->setObjectName(QStringLiteral("pmDialogCancel"));
  setButtonKind(_cancel, "text");
  _accept = new QPushButton(options.acceptLabel, surface);
  _accept->setObjectName(QStringLiteral("pmDialogAccept"));
  setButtonKind(_accept, "text");
  if (options.destructive) {
    _accept->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(themeColors().error.name()));
  }
  actions->addWidget(_cancel);
  actions->addWidget(_accept);
  col->addLayout(actions);
  connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_accept, &QPushButton::clicked, this, &QDialog::accept);
}

// ---- LocationsSheet ----

std::optional<QString> LocationsSheet::nameFrom(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

int LocationsSheet::sliderValueFor(double radiusMeters) {
  if (!std::isfinite(radiusMeters)) return 150;
  return static_cast<int>(std::lround(std::clamp(radiusMeters, double(kRadiusMin), double(kRadiusMax))));
}

LocationsSheet::LocationsSheet(ProviderContainer* container, QWidget* parent)
    : QWidget(parent), _container(&containerOr(container)) {
  setObjectName(QStringLiteral("LocationsSheet"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);
  auto* body = new QWidget;
  body->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 4, 8);
  col->setSpacing(12);

  col->addWidget(label(QStringLiteral("Locations"), TextStyle::titleLarge, body, TextColor::normal, QFont::DemiBold));
  col->addWidget(label(QStringLiteral("Named study places. New places are suggested once enough sessions happen at "
                                      "the same spot, or add one at your current location. Widen a place’s radius "
                                      "to cover a whole building or campus."),
                       TextStyle::bodyMedium, body, TextColor::subdued));

  auto* switchRow = new QHBoxLayout;
  auto* switchText = new QVBoxLayout;
  switchText->setSpacing(2);
  switchText->addWidget(label(QStringLiteral("Save session locations"), TextStyle::bodyLarge, body));
  // Places and session positions go up with the records, so the text says so.
  switchText->addWidget(label(QStringLiteral("Tag study sessions with where they happened (synced with your account)"),
                              TextStyle::bodySmall, body, TextColor::subdued));
  switchRow->addLayout(switchText, 1);
  _switch = new SwitchButton(body);
  _switch->setObjectName(QStringLiteral("saveSessionLocations"));
  _switch->setChecked(_container->read(locationCaptureEnabledProvider));
  switchRow->addWidget(_switch, 0, Qt::AlignVCenter);
  col->addLayout(switchRow);
  _unavailable =
      label(QStringLiteral("Location is not available on this desktop: it has no position source or "
                           "refuses it, so session locations stay off."),
            TextStyle::bodySmall, body, TextColor::error);
  _unavailable->setObjectName(QStringLiteral("locationUnavailable"));
  _unavailable->hide();
  col->addWidget(_unavailable);
  connect(_switch, &QAbstractButton::clicked, this, [this](bool wanted) {
    // The switch shows the stored value; the change arrives through the provider.
    _switch->setChecked(_container->read(locationCaptureEnabledProvider));
    startDetached(
        switchCapture(QPointer<LocationsSheet>(this), _container->read(locationServiceProvider), wanted));
  });
  QPointer<SwitchButton> target = _switch;
  _switchWatch = _container->listen(locationCaptureEnabledProvider, [target](bool on) {
    if (target) target->setChecked(on);
  });

  auto* addRow = new QHBoxLayout;
  _add = new QPushButton(QStringLiteral("Add current location"), body);
  _add->setObjectName(QStringLiteral("addCurrentLocation"));
  setButtonKind(_add, "tonal");
  auto* busy = new QProgressBar(body);
  busy->setObjectName(QStringLiteral("addBusy"));
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedSize(48, 4);
  busy->hide();
  addRow->addWidget(_add);
  addRow->addWidget(busy, 0, Qt::AlignVCenter);
  addRow->addStretch(1);
  col->addLayout(addRow);
  connect(_add, &QPushButton::clicked, this, [this] { addHere(); });

  _list = new QVBoxLayout;
  _list->setSpacing(8);
  col->addLayout(_list);
  col->addStretch(1);
  scroll->setWidget(body);
  body->setAutoFillBackground(false);  // the sheet's own surface shows through
  rebuildList();
}

void LocationsSheet::start() {
  startDetached(takeDistancePosition(QPointer<LocationsSheet>(this), _container->read(geolocationProvider)));
}

void LocationsSheet::showLocationUnavailable(bool shown) { _unavailable->setVisible(shown); }

void LocationsSheet::setHere(double lat, double lon) {
  _here = std::make_pair(lat, lon);
  rebuildList();
}

QList<QWidget*> LocationsSheet::entries() const {
  QList<QWidget*> out;
  for (int i = 0; i < _list->count(); ++i) {
    QWidget* w = _list->itemAt(i)->widget();
    if (w && w->objectName() == QLatin1String("locationEntry")) out << w;
  }
  return out;
}

void LocationsSheet::rebuildList() {
  while (QLayoutItem* item = _list->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  std::vector<SavedLocation> places;
  try {
    places = _container->read(savedLocationRepositoryProvider)->getAll();
  } catch (...) {
    logLine(QStringLiteral("[locations] places unavailable: ") + describeException(std::current_exception()));
  }
  if (places.empty()) {
    auto* empty = label(QStringLiteral("No locations yet. Enable \"Save session locations\" and study somewhere a few "
                                       "times."),
                        TextStyle::bodyMedium, this, TextColor::subdued);
    empty->setObjectName(QStringLiteral("locationsEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setContentsMargins(0, 24, 0, 24);
    _list->addWidget(empty);
    return;
  }
  for (const SavedLocation& place : places) _list->addWidget(entryFor(place));
}

QWidget* LocationsSheet::entryFor(const SavedLocation& place) {
  auto* entry = new ClickFrame(this);
  entry->setObjectName(QStringLiteral("locationEntry"));
  entry->setProperty("pmCard", true);
  entry->setCursor(Qt::PointingHandCursor);
  entry->onClick = [this, place] { rename(place); };
  auto* col = new QVBoxLayout(entry);
  col->setContentsMargins(16, 10, 8, 8);
  col->setSpacing(2);

  auto* top = new QHBoxLayout;
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  auto* name = label(place.name, TextStyle::titleMedium, entry);
  name->setObjectName(QStringLiteral("locationName"));
  text->addWidget(name);
  if (_here) {
    auto* distance = label(distanceText(distanceMeters(_here->first, _here->second, place.lat, place.lon)),
                           TextStyle::bodySmall, entry, TextColor::subdued);
    distance->setObjectName(QStringLiteral("locationDistance"));
    text->addWidget(distance);
  }
  top->addLayout(text, 1);
  auto* remove = new QToolButton(entry);
  remove->setObjectName(QStringLiteral("deleteLocation"));
  remove->setToolTip(QStringLiteral("Delete location"));
  remove->setAutoRaise(true);
  remove->setFont(materialIconFont(22));
  remove->setText(QString(QChar(kDeleteGlyph)));
  remove->setStyleSheet(QStringLiteral("QToolButton { border: none; color: %1; }").arg(themeColors().onSurfaceVariant.name()));
  connect(remove, &QToolButton::clicked, this, [this, place] { confirmDelete(place); });
  top->addWidget(remove, 0, Qt::AlignTop);
  col->addLayout(top);

  auto* radius = new QHBoxLayout;
  radius->addWidget(label(QStringLiteral("Radius"), TextStyle::bodyMedium, entry));
  auto* slider = new QSlider(Qt::Horizontal, entry);
  slider->setObjectName(QStringLiteral("radiusSlider"));
  slider->setRange(kRadiusMin, kRadiusMax);
  slider->setSingleStep(kRadiusStep);
  slider->setPageStep(kRadiusStep);
  slider->setValue(sliderValueFor(place.radiusMeters));
  const ThemeColors& c = themeColors();
  slider->setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
                                       "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                                       "QSlider::handle:horizontal { width: 18px; height: 18px; margin: -7px 0; "
                                       "border-radius: 9px; background: %2; }")
                            .arg(c.secondaryContainer.name(), c.primary.name()));
  auto* value = label(QString::number(slider->value()) + QStringLiteral(" m"), TextStyle::bodyMedium, entry);
  value->setObjectName(QStringLiteral("radiusValue"));
  value->setWordWrap(false);
  value->setMinimumWidth(QFontMetrics(value->font()).horizontalAdvance(QStringLiteral("1000 m")) + 4);
  radius->addWidget(slider, 1);
  radius->addWidget(value);
  col->addLayout(radius);
  // Dragging snaps to 50-metre steps and shows the value; the place changes when the drag ends.
  connect(slider, &QSlider::sliderMoved, slider, [slider](int v) {
    const int snapped = std::clamp(int(std::lround(double(v) / kRadiusStep)) * kRadiusStep, kRadiusMin, kRadiusMax);
    if (snapped != v) slider->setValue(snapped);
  });
  connect(slider, &QSlider::valueChanged, value, [value, slider](int v) {
    value->setText(QString::number(v) + QStringLiteral(" m"));
    slider->setToolTip(QString::number(v) + QStringLiteral(" m"));
  });
  connect(slider, &QSlider::sliderReleased, this, [this, place, slider] { saveRadius(place, slider->value()); });
  return entry;
}

void LocationsSheet::addHere() {
  if (_busy) return;
  LocationDialog::Options options;
  options.title = QStringLiteral("Add location");
  options.fieldText = QString();
  options.fieldHint = QStringLiteral("Name (e.g. Library)");
  options.acceptLabel = QStringLiteral("Add");
  QPointer<LocationsSheet> self = this;
  openDialog(this, options, [self](const QString& text) {
    if (!self) return;
    const auto name = nameFrom(text);
    if (!name) return;
    self->_busy = true;
    self->_add->setEnabled(false);
    if (auto* busy = self->findChild<QProgressBar*>(QStringLiteral("addBusy"))) busy->show();
    auto done = [self](bool ok) {
      if (!ok) showSnackBar(self, kSnack, Millis(4000));
      self->_busy = false;
      self->_add->setEnabled(true);
      if (auto* busy = self->findChild<QProgressBar*>(QStringLiteral("addBusy"))) busy->hide();
      self->rebuildList();
    };
    startDetached(addPlaceHere(self, self->_container->read(locationServiceProvider), *name, done));
  });
}

void LocationsSheet::rename(const SavedLocation& place) {
  LocationDialog::Options options;
  options.title = QStringLiteral("Rename location");
  options.fieldText = place.name;
  options.acceptLabel = QStringLiteral("Save");
  QPointer<LocationsSheet> self = this;
  openDialog(this, options, [self, place](const QString& text) {
    if (!self) return;
    const auto name = nameFrom(text);
    if (!name) return;
    SavedLocation renamed = place;
    renamed.name = *name;
    startDetached(savePlace(self, self->_container->read(savedLocationRepositoryProvider), renamed, nullptr));
  });
}

void LocationsSheet::confirmDelete(const SavedLocation& place) {
  LocationDialog::Options options;
  options.title = QStringLiteral("Delete \"") + place.name + QStringLiteral("\"?");
  options.message = QStringLiteral("Sessions keep their coordinates but lose this place tag.");
  options.acceptLabel = QStringLiteral("Delete");
  options.destructive = true;
  QPointer<LocationsSheet> self = this;
  const QString id = place.id;
  openDialog(this, options, [self, id](const QString&) {
    if (!self) return;
    startDetached(deletePlace(self, self->_container->read(locationServiceProvider), id));
  });
}

void LocationsSheet::saveRadius(SavedLocation place, int meters) {
  place.radiusMeters = meters;
  startDetached(savePlace(QPointer<LocationsSheet>(this), _container->read(savedLocationRepositoryProvider), place,
                          _container->read(placeLocationServiceProvider)));
}

void LocationsSheet::fitHeight(double fraction) {
  QWidget* window = this->window();
  if (!window || window == this) return;
  _fraction = std::clamp(fraction, 0.3, 1.0);
  // The sheet's panel adds its handle and margins (about 50 px) around this content.
  setFixedHeight(std::max(120, int(window->height() * _fraction) - 50));
  if (auto* sheet = qobject_cast<BottomSheet*>(parentWidget() ? parentWidget()->parentWidget() : nullptr)) {
    // The sheet lays its panel out again on a resize of itself.
    QResizeEvent relayout(sheet->size(), sheet->size());
    QApplication::sendEvent(sheet, &relayout);
  }
}

void LocationsSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  fitHeight(_fraction);
}

void LocationsSheet::mousePressEvent(QMouseEvent* event) {
  // The top of the sheet is its handle: dragging it up grows the sheet, down shrinks it.
  if (event->button() == Qt::LeftButton && event->position().y() < 48) _dragFrom = event->globalPosition().toPoint().y();
  QWidget::mousePressEvent(event);
}

void LocationsSheet::mouseMoveEvent(QMouseEvent* event) {
  if (!_dragFrom || !window()) return QWidget::mouseMoveEvent(event);
  const int dy = *_dragFrom - event->globalPosition().toPoint().y();
  _dragFrom = event->globalPosition().toPoint().y();
  fitHeight(_fraction + double(dy) / std::max(1, window()->height()));
}

void LocationsSheet::mouseReleaseEvent(QMouseEvent* event) {
  _dragFrom.reset();
  QWidget::mouseReleaseEvent(event);
}

BottomSheet* openLocationsSheet(QWidget* context, ProviderContainer* container) {
  auto* content = new LocationsSheet(container);
  auto* sheet = new BottomSheet(context, content);
  sheet->open();
  content->start();
  return sheet;
}

}  // namespace pm
