#include "features/screen_time/presentation/app_picker_screen.h"

#include "core/async/task.h"
#include "core/di/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/ui_helpers.h"
#include "features/screen_time/application/blocking_notifier.h"
#include "platform/screen_time_channel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace pm {

namespace {
constexpr char16_t kBlockGlyph = 0xE14B;      // Material Icons "block"
constexpr char16_t kAppsGlyph = 0xE5C3;       // Material Icons "apps"
constexpr QRgb kSelectedGreen = 0xFF4CAF50;

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  return label;
}
}  // namespace

AppPickerScreen::AppPickerScreen(ProviderContainer* container, QWidget* parent) : ConsumerWidget(parent, container) {
  setObjectName(QStringLiteral("appPickerScreen"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 16, 24, 24);
  col->setSpacing(0);

  auto* title = new QLabel(QStringLiteral("Choose apps to block"), this);
  title->setTextFormat(Qt::PlainText);
  styleLabel(title, TextStyle::titleLarge);
  col->addWidget(title);
  col->addStretch(1);

  _icon = new QLabel(this);
  _icon->setAlignment(Qt::AlignCenter);
  _icon->setFont(materialIconFont(64));
  _icon->setText(QString(QChar(kBlockGlyph)));
  col->addWidget(_icon, 0, Qt::AlignHCenter);
  col->addSpacing(16);

  // A desktop that blocks nothing says so rather than offer a choice that does nothing.
  auto* text = plainLabel(ScreenTimeChannel::kBlocksApps
                              ? QStringLiteral("Select which apps to block during focus sessions.")
                              : QStringLiteral("Blocking distracting apps is not available on this desktop."),
                          this);
  styleLabel(text, TextStyle::bodyLarge);
  col->addWidget(text);
  col->addSpacing(8);
  auto* note = plainLabel(QStringLiteral("Your selection is stored on device and never shared."), this);
  styleLabel(note, TextStyle::bodySmall, -1, kDefaultSpacing, TextColor::subdued);
  col->addWidget(note);
  col->addSpacing(24);

  _button = new QPushButton(this);
  _button->setObjectName(QStringLiteral("openAppPicker"));
  _button->setText(QStringLiteral("Open app picker"));
  _button->setIconSize(QSize(20, 20));
  setButtonKind(_button, "filled");
  _button->setMinimumHeight(44);
  _button->setCursor(Qt::PointingHandCursor);
  connect(_button, &QPushButton::clicked, this, &AppPickerScreen::pick);
  col->addWidget(_button, 0, Qt::AlignHCenter);
  col->addSpacing(12);

  _selectedRow = new QWidget(this);
  auto* row = new QHBoxLayout(_selectedRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  _check = new QLabel(_selectedRow);
  _check->setObjectName(QStringLiteral("appsSelectedCheck"));
  row->addStretch(1);
  row->addWidget(_check);
  auto* selected = new QLabel(QStringLiteral("Apps selected"), _selectedRow);
  selected->setTextFormat(Qt::PlainText);
  styleLabel(selected, TextStyle::bodyMedium);
  row->addWidget(selected);
  row->addStretch(1);
  _selectedRow->hide();
  col->addWidget(_selectedRow);
  col->addStretch(2);
  applyColors();
}

bool AppPickerScreen::showsSelected() const { return !_selectedRow->isHidden(); }

void AppPickerScreen::build(WidgetRef& ref) { _selectedRow->setVisible(ref.watch(blockingProvider).selectionSaved); }

void AppPickerScreen::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) applyColors();
  ConsumerWidget::changeEvent(event);
}

void AppPickerScreen::applyColors() {
  const qreal dpr = devicePixelRatioF();
  _check->setPixmap(materialIconPixmap(MaterialIcon::check, QColor::fromRgba(kSelectedGreen), 20, dpr));
  // The large icon in the theme's primary colour.
  const ThemeColors& c = themeColors();
  _icon->setStyleSheet(QStringLiteral("color: %1;").arg(c.primary.name()));
  const QColor onButton = c.onPrimary;
  _button->setIcon(QIcon(materialIconPixmap(static_cast<MaterialIcon>(kAppsGlyph), onButton, 20, dpr)));
}

void AppPickerScreen::pick() {
  auto run = [](QPointer<AppPickerScreen> screen, BlockingNotifier* notifier) -> Task<> {
    co_await notifier->pickApps();
    if (screen && screen->isVisible()) Q_EMIT screen->closeRequested();
  };
  startDetached(run(QPointer<AppPickerScreen>(this), &ref().notifier(blockingProvider)));
}

}  // namespace pm
