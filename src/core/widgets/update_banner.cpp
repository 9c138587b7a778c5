#include "core/widgets/update_banner.h"

#include "core/services/device_preferences.h"
#include "core/theme/app_theme.h"
#include "core/widgets/snack_bar.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace pm {

namespace {
UpdateBanner::UrlOpener& urlOpener() {
  static UpdateBanner::UrlOpener opener;
  return opener;
}
}  // namespace

void UpdateBanner::setUrlOpener(UrlOpener opener) { urlOpener() = std::move(opener); }

UpdateBanner::UpdateBanner(QWidget* parent, ProviderContainer* container) : ConsumerWidget(parent, container) {
  setObjectName(QStringLiteral("UpdateBanner"));
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _panel = new QWidget(this);
  _panel->setObjectName(QStringLiteral("updatePanel"));
  _panel->setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(_panel);
  row->setContentsMargins(12, 8, 8, 8);
  auto* icon = new QLabel(QString(QChar(0xE923)), _panel);  // Material Icons "system_update"
  icon->setFont(QFont(QStringLiteral("Material Icons"), 20));
  row->addWidget(icon);
  _text = new QLabel(_panel);
  _text->setObjectName(QStringLiteral("updateText"));
  _text->setTextFormat(Qt::PlainText);
  row->addWidget(_text, 1);
  auto* downloadButton = new QPushButton(QStringLiteral("Download"), _panel);
  downloadButton->setObjectName(QStringLiteral("downloadButton"));
  downloadButton->setFlat(true);
  connect(downloadButton, &QPushButton::clicked, this, &UpdateBanner::download);
  row->addWidget(downloadButton);
  auto* dismissButton = new QToolButton(_panel);
  dismissButton->setObjectName(QStringLiteral("dismissButton"));
  dismissButton->setToolTip(QStringLiteral("Dismiss"));
  dismissButton->setText(QString(QChar(0xE5CD)));  // Material Icons "close"
  dismissButton->setFont(QFont(QStringLiteral("Material Icons"), 18));
  dismissButton->setAutoRaise(true);
  connect(dismissButton, &QToolButton::clicked, this, &UpdateBanner::dismiss);
  row->addWidget(dismissButton);
  outer->addWidget(_panel);
  _panel->hide();
}

void UpdateBanner::build(WidgetRef& ref) {
  const AsyncValue<std::optional<UpdateInfo>> check = ref.watch(updateCheckProvider);
  const qint64 dismissed = ref.watch(dismissedUpdateBuildProvider);
  std::optional<UpdateInfo> update = check.hasData() ? *check.value() : std::nullopt;
  if (update && dismissed >= update->build) update.reset();
  ref.watch(themeModeProvider);  // the panel's colours follow the theme
  _shown = update;
  if (!update) {
    _panel->hide();
    return;
  }
  _text->setText(update->version.isEmpty() ? QStringLiteral("A new version is available")
                                           : QStringLiteral("Version ") + update->version +
                                                 QStringLiteral(" is available"));
  const ThemeColors& colors = themeColors();
  _panel->setStyleSheet(QStringLiteral("#updatePanel { background: %1; border-radius: 12px; }"
                                       " #updatePanel QLabel { color: %2; }")
                            .arg(colors.primaryContainer.name(QColor::HexArgb),
                                 colors.onPrimaryContainer.name(QColor::HexArgb)));
  _panel->show();
}

void UpdateBanner::download() {
  if (!_shown) return;
  const QUrl url(_shown->url);
  // The address comes from outside: only the schemes the manifest check lets through are opened.
  bool opened = false;
  if (isOpenableDownloadUrl(url)) opened = urlOpener() ? urlOpener()(url) : QDesktopServices::openUrl(url);
  if (!opened) showSnackBar(this, QStringLiteral("Could not open the download link"), Millis(4000));
}

void UpdateBanner::dismiss() {
  if (!_shown) return;
  ref().notifier(dismissedUpdateBuildProvider).set(_shown->build);
}

}  // namespace pm
