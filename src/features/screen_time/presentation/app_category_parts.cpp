#include "features/screen_time/presentation/app_category_parts.h"

#include "core/theme/app_theme.h"
#include "core/utils/error.h"
#include "core/utils/log.h"
#include "core/widgets/color_picker_dialog.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/ui_helpers.h"

#include <QBuffer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pm {

namespace {
constexpr char16_t kEditGlyph = 0xE3C9;   // Material Icons "edit"
constexpr char16_t kAddGlyph = 0xE145;    // "add"
constexpr char16_t kCloseGlyph = 0xE5CD;  // "close"

QToolButton* iconButton(char16_t glyph, const QString& tip, const QString& name, QWidget* parent,
                        int size = 20) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(materialIconFont(size));
  b->setText(QString(QChar(glyph)));
  b->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; color: %1; }")
                       .arg(themeColors().onSurfaceVariant.name()));
  return b;
}
}  // namespace

// ---- icons ----

QImage decodeAppIcon(const std::optional<QByteArray>& bytes) {
  if (!bytes || bytes->isEmpty() || bytes->size() > kMaxAppIconBytes) return {};
  QByteArray data = *bytes;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(16);  // megabytes
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > kMaxAppIconSide || size.height() > kMaxAppIconSide)) return {};
  QImage image = reader.read();
  if (image.isNull() || image.width() > kMaxAppIconSide || image.height() > kMaxAppIconSide) return {};
  return image;
}

QString appIconLetter(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("?");
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
  const qsizetype end = finder.toNextBoundary();
  const QString first = name.left(end > 0 ? end : 1);
  return first.toUpper();
}

void paintAppIcon(QPainter& p, const QRectF& box, const QImage& image, const QString& letter,
                  std::optional<QColor> background) {
  const qreal radius = 0.22 * box.width();
  QPainterPath clip;
  clip.addRoundedRect(box, radius, radius);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!image.isNull()) {
    p.setClipPath(clip);
    p.drawImage(box, image);
    p.restore();
    return;
  }
  const ThemeColors& c = themeColors();
  p.fillPath(clip, background.value_or(c.surfaceContainerHighest));
  QFont font = AppTheme::current().font(TextStyle::bodyMedium, QFont::Bold);
  font.setPixelSize(std::max(1, int(std::lround(0.5 * box.width()))));
  p.setFont(font);
  p.setPen(c.onSurface);
  p.drawText(box, Qt::AlignCenter, letter);
  p.restore();
}

AppIconWidget::AppIconWidget(const DetectedApp& app, int size, std::optional<QColor> background,
                             QWidget* parent)
    : QWidget(parent),
      _image(decodeAppIcon(app.icon)),
      _letter(appIconLetter(app.appName)),
      _size(size),
      _background(background) {
  setObjectName(QStringLiteral("appIcon"));
  setFixedSize(size, size);
}

void AppIconWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintAppIcon(p, QRectF(rect()), _image, _letter, _background);
}

QPixmap colorDotPixmap(QColor color, int size, qreal dpr) {
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
  return pm;
}

// ---- ColorBadge ----

ColorBadge::ColorBadge(QColor color, const QString& label, QWidget* parent)
    : QWidget(parent), _color(color), _label(label) {
  setObjectName(QStringLiteral("colorBadge"));
  setToolTip(label);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont ColorBadge::badgeFont() const {
  return AppTheme::current().font(TextStyle::labelSmall, QFont::DemiBold);
}

QSize ColorBadge::sizeHint() const {
  const QFontMetricsF fm(badgeFont());
  // Rounded up with a little room: eliding measures a touch wider than the advance.
  const int text = std::min(int(std::ceil(fm.horizontalAdvance(_label.section(QLatin1Char('\n'), 0, 0)))) + 3,
                            kMaxLabelWidth);
  return {8 + 7 + 5 + text + 8, std::max(20, int(std::ceil(fm.height())) + 6)};
}

void ColorBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = _color;
  fill.setAlpha(30);
  QColor border = _color;
  border.setAlpha(100);
  p.setPen(QPen(border, 1));
  p.setBrush(fill);
  p.drawRoundedRect(r, 6, 6);
  QColor solid = _color;
  solid.setAlpha(255);
  p.setPen(Qt::NoPen);
  p.setBrush(solid);
  p.drawEllipse(QRectF(8, height() / 2.0 - 3.5, 7, 7));
  p.setFont(badgeFont());
  p.setPen(solid);
  const QRectF textBox(20, 0, width() - 28, height());
  p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(badgeFont())
                 .elidedText(_label.section(QLatin1Char('\n'), 0, 0), Qt::ElideRight, int(textBox.width())));
}

// ---- AppChip ----

AppChip::AppChip(const DetectedApp& app, std::function<void()> onDelete, QWidget* parent)
    : QFrame(parent), _bundleId(app.bundleId) {
  setObjectName(QStringLiteral("appChip"));
  setToolTip(app.bundleId);
  const ThemeColors& c = themeColors();
  const QColor tile = c.primaryContainer.isValid() ? c.primaryContainer : c.primary;
  setStyleSheet(QStringLiteral("#appChip { border: 1px solid %1; border-radius: 8px; background: %2; }")
                    .arg(c.outlineVariant.name(), c.surfaceContainerLow.name()));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 3, onDelete ? 2 : 8, 3);
  row->setSpacing(6);
  row->addWidget(new AppIconWidget(app, 20, tile, this));
  auto* name = new ElidedLabel(app.appName, this);
  name->setObjectName(QStringLiteral("appChipName"));
  name->setMaximumWidth(180);
  name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  styleLabel(name, TextStyle::labelMedium);
  row->addWidget(name);
  if (onDelete) {
    _delete = iconButton(kCloseGlyph, QStringLiteral("Remove"), QStringLiteral("appChipDelete"), this, 16);
    connect(_delete, &QToolButton::clicked, this, [onDelete] { onDelete(); });
    row->addWidget(_delete);
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// ---- WrapBox ----

WrapBox::WrapBox(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void WrapBox::add(QWidget* child) {
  child->setParent(this);
  child->show();
  updateGeometry();
}

QList<QWidget*> WrapBox::items() const {
  QList<QWidget*> out;
  for (QObject* o : children())
    if (auto* w = qobject_cast<QWidget*>(o); w && !w->isHidden()) out << w;
  return out;
}

int WrapBox::heightForWidth(int width) const { return flowItems(items(), width, kGap, false); }

QSize WrapBox::sizeHint() const {
  const int w = std::max(width(), 200);
  return {flowRowWidth(items(), kGap), flowItems(items(), w, kGap, false)};
}

QSize WrapBox::minimumSizeHint() const { return {kFlowMinItemWidth, 0}; }

void WrapBox::resizeEvent(QResizeEvent*) { flowItems(items(), width(), kGap, true); }

// ---- NameColorDialog ----

NameColorDialog::NameColorDialog(std::optional<QString> existingName, QColor color, Submit submit,
                                 QWidget* parent)
    : QDialog(parent), _submit(std::move(submit)), _color(color) {
  const bool editing = existingName.has_value();
  setObjectName(QStringLiteral("nameColorDialog"));
  setWindowTitle(editing ? QStringLiteral("Edit") : QStringLiteral("New"));
  QFrame* surface = dialogSurface(this, 320);
  auto* col = new QVBoxLayout(surface);
  col->setContentsMargins(24, 24, 24, 16);
  col->setSpacing(16);

  auto* title = new QLabel(windowTitle(), surface);
  title->setObjectName(QStringLiteral("pmDialogTitle"));
  styleLabel(title, TextStyle::headlineSmall);
  col->addWidget(title);

  auto* nameLabel = new QLabel(QStringLiteral("Name"), surface);
  styleLabel(nameLabel, TextStyle::labelMedium, -1, kDefaultSpacing, TextColor::subdued);
  _name = new QLineEdit(existingName.value_or(QString()), surface);
  _name->setObjectName(QStringLiteral("nameField"));
  _name->setAccessibleName(QStringLiteral("Name"));
  auto* nameBox = new QVBoxLayout;
  nameBox->setSpacing(4);
  nameBox->addWidget(nameLabel);
  nameBox->addWidget(_name);
  col->addLayout(nameBox);

  auto* colorRow = new QHBoxLayout;
  auto* colorLabel = new QLabel(QStringLiteral("Color"), surface);
  styleLabel(colorLabel, TextStyle::bodyLarge);
  colorRow->addWidget(colorLabel);
  colorRow->addStretch(1);
  _dot = new QPushButton(surface);
  _dot->setObjectName(QStringLiteral("colorDot"));
  _dot->setToolTip(QStringLiteral("Pick a color"));
  _dot->setCursor(Qt::PointingHandCursor);
  _dot->setFlat(true);
  _dot->setFixedSize(36, 36);
  _dot->setIconSize(QSize(28, 28));
  _dot->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
  colorRow->addWidget(_dot);
  col->addLayout(colorRow);
  setColor(color);
  connect(_dot, &QPushButton::clicked, this, [this] {
    QPointer<NameColorDialog> self(this);
    openColorPickerDialog(this, _color, [self](std::optional<QColor> chosen) {
      if (self && chosen) self->setColor(*chosen);
    });
  });

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  actions->addStretch(1);
  _cancel = new QPushButton(QStringLiteral("Cancel"), surface);
  _cancel->setObjectName(QStringLiteral("pmDialogCancel"));
  setButtonKind(_cancel, "text");
  _accept = new QPushButton(editing ? QStringLiteral("Save") : QStringLiteral("Add"), surface);
  _accept->setObjectName(QStringLiteral("pmDialogAccept"));
  setButtonKind(_accept, "text");
  actions->addWidget(_cancel);
  actions->addWidget(_accept);
  col->addLayout(actions);
  connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_accept, &QPushButton::clicked, this, &NameColorDialog::submit);
  connect(_name, &QLineEdit::returnPressed, this, &NameColorDialog::submit);
  _name->setFocus();
}

void NameColorDialog::setColor(QColor color) {
  _color = color;
  _dot->setIcon(QIcon(colorDotPixmap(color, 28, devicePixelRatioF())));
}

void NameColorDialog::submit() {
  const QString name = _name->text().trimmed();
  // A blank name leaves the dialog as it is; a second press while the action runs does nothing.
  if (name.isEmpty() || !_accept->isEnabled()) return;
  _accept->setEnabled(false);
  auto run = [](QPointer<NameColorDialog> dialog, Submit submit, QString name, QColor color) -> Task<> {
    bool ok = true;
    try {
      co_await submit(name, color);
    } catch (...) {
      ok = false;
      logLine(QStringLiteral("[appcat] saving a name failed: ") +
              describeException(std::current_exception()));
    }
    if (!dialog) co_return;
    if (ok && dialog->isVisible()) {
      dialog->accept();
    } else {
      dialog->_accept->setEnabled(true);  // what was typed stays for another try
    }
  };
  startDetached(run(QPointer<NameColorDialog>(this), _submit, name, _color));
}

// ---- NameColorSelector ----

NameColorSelector::NameColorSelector(Options options, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("nameColorSelector"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  _combo = new QComboBox(this);
  _combo->setObjectName(QStringLiteral("nameColorCombo"));
  _combo->setMinimumContentsLength(8);
  _combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  _combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _combo->setPlaceholderText(QString());
  row->addWidget(_combo, 1);
  _edit = iconButton(kEditGlyph, QStringLiteral("Edit"), QStringLiteral("nameColorEdit"), this);
  _new = iconButton(kAddGlyph, QStringLiteral("New"), QStringLiteral("nameColorNew"), this);
  row->addWidget(_edit);
  row->addWidget(_new);
  connect(_combo, &QComboBox::activated, this, [this](int index) {
    if (_filling || index < 0) return;
    const QString id = _combo->itemData(index).toString();
    if (_options.onSelect) _options.onSelect(id);
  });
  connect(_edit, &QToolButton::clicked, this, [this] {
    if (auto item = selectedItem()) showDialog(*item);
  });
  connect(_new, &QToolButton::clicked, this, [this] { showDialog(std::nullopt); });
  setOptions(std::move(options));
}

void NameColorSelector::setOptions(Options options) {
  _options = std::move(options);
  refill();
}

std::optional<NameColorSelector::Item> NameColorSelector::selectedItem() const {
  for (const Item& item : _options.items)
    if (item.id == _options.selectedId) return item;
  return std::nullopt;
}

void NameColorSelector::refill() {
  _filling = true;
  _combo->clear();
  const ThemeColors& c = themeColors();
  const qreal dpr = devicePixelRatioF();
  if (_options.offerNone) {
    _combo->addItem(QStringLiteral("None"), QString());
    _combo->setItemData(0, c.onSurfaceVariant, Qt::ForegroundRole);
  }
  for (const Item& item : _options.items) {
    // One line of outside text; the drop-down cuts it to its width.
    _combo->addItem(QIcon(colorDotPixmap(item.color, 12, dpr)), item.name.section(QLatin1Char('\n'), 0, 0),
                    item.id);
  }
  const std::optional<Item> selected = selectedItem();
  int index = -1;
  if (selected) {
    index = _combo->findData(selected->id);
  } else if (_options.offerNone) {
    index = 0;
  }
  _combo->setCurrentIndex(index);
  _edit->setVisible(selected.has_value());
  _filling = false;
}

std::optional<QString> NameColorSelector::shownId() const {
  if (_combo->currentIndex() < 0) return std::nullopt;
  return _combo->currentData().toString();
}

NameColorDialog* NameColorSelector::showDialog(std::optional<Item> existing) {
  NameColorDialog::Submit submit;
  if (existing) {
    auto edit = _options.onEdit;
    submit = [edit, item = *existing](QString name, QColor color) -> Task<> {
      if (edit) return edit(item, std::move(name), std::move(color));
      return []() -> Task<> { co_return; }();
    };
  } else {
    auto add = _options.onAdd;
    submit = [add](QString name, QColor color) -> Task<> {
      if (add) return add(std::move(name), std::move(color));
      return []() -> Task<> { co_return; }();
    };
  }
  auto* dialog = new NameColorDialog(
      existing ? std::optional<QString>(existing->name) : std::nullopt,
      existing ? existing->color : QColor::fromRgba(NameColorDialog::kNewColor), std::move(submit), window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->adjustSize();
  QWidget* over = window();
  const QPoint centre = over->mapToGlobal(over->rect().center());
  dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
  dialog->open();
  dialog->nameField()->setFocus();
  return dialog;
}

}  // namespace pm
