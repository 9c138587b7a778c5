#include "features/screen_time/presentation/app_rules_list.h"

#include "core/di/container_or.h"
#include "core/theme/app_theme.h"
#include "core/utils/error.h"
#include "core/utils/log.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/ui_helpers.h"
#include "features/screen_time/application/app_category_notifier.h"
#include "features/screen_time/presentation/app_category_parts.h"
#include "features/settings/presentation/locations_sheet.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace pm {

namespace {
constexpr char16_t kCategoryGlyph = 0xE574;  // Material Icons "category"
constexpr char16_t kAddGlyph = 0xE145;       // "add"
constexpr char16_t kDragGlyph = 0xE945;      // "drag_indicator"
constexpr char16_t kDeleteGlyph = 0xE872;    // "delete"
constexpr char16_t kAppsGlyph = 0xE5C3;      // "apps"
constexpr char16_t kTextGlyph = 0xE262;      // "text_fields"
constexpr char16_t kCodeGlyph = 0xE86F;      // "code"
constexpr char16_t kExpandGlyph = 0xE5CF;    // "expand_more"
constexpr char16_t kCollapseGlyph = 0xE5CE;  // "expand_less"
constexpr char16_t kDropDownGlyph = 0xE5C5;  // "arrow_drop_down"
constexpr char16_t kSearchGlyph = 0xE8B6;    // "search"

QLabel* label(const QString& text, TextStyle style, QWidget* parent, TextColor color = TextColor::normal,
              int weight = -1) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  styleLabel(l, style, weight, kDefaultSpacing, color);
  return l;
}

QLabel* glyph(char16_t code, int size, QColor color, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setFont(materialIconFont(size));
  l->setText(QString(QChar(code)));
  l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
  return l;
}

QToolButton* iconButton(char16_t code, const QString& tip, const QString& name, QWidget* parent,
                        std::optional<QColor> color = std::nullopt) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(materialIconFont(22));
  b->setText(QString(QChar(code)));
  b->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; color: %1; }")
                       .arg(color.value_or(themeColors().onSurfaceVariant).name()));
  return b;
}

QFont monoFont(int pixelSize) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPixelSize(pixelSize);
  return f;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(themeColors().outlineVariant.name()));
  return line;
}

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    } else if (QLayout* inner = item->layout()) {
      clearLayout(inner);
    }
    delete item;
  }
}

QColor colorOf(qint64 argb) { return QColor::fromRgba(QRgb(quint32(argb))); }

// A frame that answers a click anywhere on it.
class ClickFrame : public QFrame {
 public:
  using QFrame::QFrame;
  std::function<void()> onClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
      onClick();
  }
};

// Centres a frameless dialog over `context`'s window and opens it.
void openOver(QWidget* context, QDialog* dialog) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->adjustSize();
  QWidget* over = context->window();
  const QPoint centre = over->mapToGlobal(over->rect().center());
  dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
  dialog->open();
}

// Sizes a sheet's content to a share of its window and lets the sheet lay its panel out again.
void fitToWindow(QWidget* content, double fraction) {
  QWidget* window = content->window();
  if (!window || window == content) return;
  content->setFixedHeight(std::max(160, int(window->height() * fraction) - 50));
  if (auto* sheet = qobject_cast<BottomSheet*>(
          content->parentWidget() ? content->parentWidget()->parentWidget() : nullptr)) {
    QResizeEvent relayout(sheet->size(), sheet->size());
    QApplication::sendEvent(sheet, &relayout);
  }
}

}  // namespace

// ---- picker ----

void PickerAppsModel::setApps(QList<DetectedApp> apps) {
  beginResetModel();
  _apps = std::move(apps);
  endResetModel();
}

int PickerAppsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(_apps.size());
}

QVariant PickerAppsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _apps.size()) return {};
  const DetectedApp& app = _apps[index.row()];
  switch (role) {
    case Qt::DisplayRole: return app.appName;
    case Qt::ToolTipRole:
    case bundleIdRole: return app.bundleId;
    case Qt::CheckStateRole:
      return (_selected && _selected->contains(app.bundleId)) ? Qt::Checked : Qt::Unchecked;
    case iconRole: {
      auto it = _icons.constFind(app.bundleId);
      if (it == _icons.constEnd()) it = _icons.insert(app.bundleId, decodeAppIcon(app.icon));
      return *it;
    }
    default: return {};
  }
}

void PickerAppsModel::refreshChecks() {
  if (!_apps.isEmpty()) Q_EMIT dataChanged(index(0), index(int(_apps.size()) - 1), {Qt::CheckStateRole});
}

namespace {
// A dense row: check box, the icon at 32, the name and the bundle id in small monospaced type.
class PickerRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {300, 48}; }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const ThemeColors& c = themeColors();
    const QRect r = option.rect;
    p->save();
    if (option.state & QStyle::State_MouseOver) p->fillRect(r, c.surfaceContainerHighest);
    QStyleOptionButton box;
    box.rect = QRect(r.left() + 8, r.center().y() - 9, 18, 18);
    box.state =
        QStyle::State_Enabled |
        (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, option.widget);
    const QString name = index.data(Qt::DisplayRole).toString();
    paintAppIcon(*p, QRectF(r.left() + 36, r.center().y() - 16, 32, 32),
                 index.data(PickerAppsModel::iconRole).value<QImage>(), appIconLetter(name), std::nullopt);
    const QRect text(r.left() + 78, r.top() + 4, r.width() - 86, r.height() - 8);
    QFont nameFont = AppTheme::current().font(TextStyle::bodyMedium);
    p->setFont(nameFont);
    p->setPen(c.onSurface);
    const QFontMetrics nm(nameFont);
    p->drawText(QRect(text.left(), text.top(), text.width(), text.height() / 2 + 2),
                Qt::AlignLeft | Qt::AlignBottom,
                nm.elidedText(name.section(QLatin1Char('\n'), 0, 0), Qt::ElideRight, text.width()));
    const QFont mono = monoFont(11);
    p->setFont(mono);
    p->setPen(c.onSurfaceVariant);
    p->drawText(QRect(text.left(), text.center().y() + 2, text.width(), text.height() / 2),
                Qt::AlignLeft | Qt::AlignTop,
                QFontMetrics(mono).elidedText(index.data(PickerAppsModel::bundleIdRole).toString(),
                                              Qt::ElideRight, text.width()));
    p->restore();
  }
};
}  // namespace

MultiAppPickerDialog::MultiAppPickerDialog(QList<DetectedApp> apps, QStringList selected, QWidget* parent)
    : QDialog(parent), _apps(std::move(apps)), _selected(std::move(selected)) {
  setObjectName(QStringLiteral("multiAppPicker"));
  setWindowTitle(QStringLiteral("Select apps"));
  QFrame* surface = dialogSurface(this, 420);
  auto* col = new QVBoxLayout(surface);
  col->setContentsMargins(24, 24, 24, 16);
  col->setSpacing(12);
  _title = label(QString(), TextStyle::headlineSmall, surface);
  _title->setObjectName(QStringLiteral("pmDialogTitle"));
  col->addWidget(_title);
  _search = new QLineEdit(surface);
  _search->setObjectName(QStringLiteral("pickerSearch"));
  _search->setPlaceholderText(QStringLiteral("Search…"));
  _search->addAction(QIcon(materialIconPixmap(static_cast<MaterialIcon>(kSearchGlyph),
                                              themeColors().onSurfaceVariant, 18, devicePixelRatioF())),
                     QLineEdit::LeadingPosition);
  col->addWidget(_search);
  _model = new PickerAppsModel(this);
  _model->setSelected(&_selected);
  _list = new QListView(surface);
  _list->setObjectName(QStringLiteral("pickerList"));
  _list->setModel(_model);
  _list->setItemDelegate(new PickerRowDelegate(_list));
  _list->setUniformItemSizes(true);
  _list->setMouseTracking(true);
  _list->setFrameShape(QFrame::NoFrame);
  _list->setSelectionMode(QAbstractItemView::NoSelection);
  _list->setMinimumHeight(320);
  _list->viewport()->setAutoFillBackground(false);
  _list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  col->addWidget(_list, 1);
  EmptyState::Options none;
  none.message = QStringLiteral("No apps detected yet");
  none.compact = true;
  _empty = new EmptyState(std::move(none), surface);
  _empty->setObjectName(QStringLiteral("pickerEmpty"));
  col->addWidget(_empty, 1);
  connect(_list, &QListView::clicked, this,
          [this](const QModelIndex& index) { toggle(index.data(PickerAppsModel::bundleIdRole).toString()); });
  connect(_search, &QLineEdit::textChanged, this, [this] { refresh(); });

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  _cancel = new QPushButton(QStringLiteral("Cancel"), surface);
  _cancel->setObjectName(QStringLiteral("pmDialogCancel"));
  setButtonKind(_cancel, "text");
  _done = new QPushButton(surface);
  _done->setObjectName(QStringLiteral("pickerDone"));
  setButtonKind(_done, "text");
  actions->addWidget(_cancel);
  actions->addWidget(_done);
  col->addLayout(actions);
  connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_done, &QPushButton::clicked, this, &QDialog::accept);
  refresh();
  updateCounts();
  _search->setFocus();
}

void MultiAppPickerDialog::refresh() {
  _model->setApps(pickerApps(_apps, _search->text()));
  const bool none = _model->rowCount() == 0;
  _list->setVisible(!none);
  _empty->setVisible(none);
}

void MultiAppPickerDialog::updateCounts() {
  const QString n = QString::number(_selected.size());
  _title->setText(QStringLiteral("Select apps (") + n + QStringLiteral(" selected)"));
  _done->setText(QStringLiteral("Done (") + n + QLatin1Char(')'));
}

void MultiAppPickerDialog::toggle(const QString& bundleId) {
  if (bundleId.isEmpty()) return;
  if (!_selected.removeOne(bundleId)) _selected.append(bundleId);
  _model->refreshChecks();
  updateCounts();
}

QStringList MultiAppPickerDialog::shownBundleIds() const {
  QStringList out;
  for (const DetectedApp& app : _model->apps()) out << app.bundleId;
  return out;
}

MultiAppPickerDialog* openMultiAppPicker(QWidget* context, QList<DetectedApp> apps, QStringList selected,
                                         std::function<void(std::optional<QStringList>)> onDone) {
  auto* dialog = new MultiAppPickerDialog(std::move(apps), std::move(selected), context->window());
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, onDone](int result) {
    if (onDone)
      onDone(result == QDialog::Accepted ? std::optional<QStringList>(dialog->selected()) : std::nullopt);
  });
  dialog->resize(460, 600);
  openOver(context, dialog);
  dialog->searchField()->setFocus();
  return dialog;
}

MultiAppPickerField::MultiAppPickerField(QList<DetectedApp> apps, std::function<void(QStringList)> onChange,
                                         QWidget* parent)
    : QFrame(parent), _apps(std::move(apps)), _onChange(std::move(onChange)) {
  setObjectName(QStringLiteral("multiAppPickerField"));
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(48);
  setStyleSheet(QStringLiteral("#multiAppPickerField { border: 1px solid %1; border-radius: 8px; }")
                    .arg(themeColors().outline.name()));
  _body = new QVBoxLayout(this);
  _body->setContentsMargins(10, 6, 10, 6);
  rebuild();
}

void MultiAppPickerField::setSelected(QStringList selected) {
  _selected = std::move(selected);
  rebuild();
}

QList<DetectedApp> MultiAppPickerField::selectedApps() const {
  QList<DetectedApp> out;
  for (const DetectedApp& app : _apps)
    if (_selected.contains(app.bundleId)) out << app;
  return out;
}

QList<QWidget*> MultiAppPickerField::chips() const {
  QList<QWidget*> out;
  for (AppChip* chip : findChildren<AppChip*>())
    if (!chip->isHidden()) out << chip;
  return out;
}

void MultiAppPickerField::rebuild() {
  clearLayout(_body);
  const ThemeColors& c = themeColors();
  if (_selected.isEmpty()) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(glyph(kAppsGlyph, 20, c.onSurfaceVariant, this));
    auto* hint = label(QStringLiteral("Select apps…"), TextStyle::bodyMedium, this, TextColor::subdued);
    hint->setObjectName(QStringLiteral("selectAppsHint"));
    row->addWidget(hint, 1);
    row->addWidget(glyph(kDropDownGlyph, 22, c.onSurfaceVariant, this));
    auto* holder = new QWidget(this);
    holder->setLayout(row);
    row->setContentsMargins(0, 0, 0, 0);
    holder->setAttribute(Qt::WA_TransparentForMouseEvents);
    _body->addWidget(holder);
    return;
  }
  auto* wrap = new WrapBox(this);
  for (const DetectedApp& app : selectedApps()) {
    const QString id = app.bundleId;
    wrap->add(new AppChip(app, [this, id] {
      QStringList next = _selected;
      next.removeAll(id);
      // The chip goes away with the rebuild that follows; let its click finish first.
      QMetaObject::invokeMethod(
          this,
          [this, next] {
            if (_onChange) _onChange(next);
          },
          Qt::QueuedConnection);
    }));
  }
  auto* add =
      new QPushButton(QIcon(materialIconPixmap(MaterialIcon::add, c.onSurface, 16, devicePixelRatioF())),
                      QStringLiteral("Add"));
  add->setObjectName(QStringLiteral("pickerAdd"));
  setButtonKind(add, "outlined");
  add->setCursor(Qt::PointingHandCursor);
  connect(add, &QPushButton::clicked, this, [this] { openPicker(); });
  wrap->add(add);
  _body->addWidget(wrap);
}

MultiAppPickerDialog* MultiAppPickerField::openPicker() {
  QPointer<MultiAppPickerField> self(this);
  return openMultiAppPicker(this, _apps, _selected, [self](std::optional<QStringList> ids) {
    if (self && ids && self->_onChange) self->_onChange(*ids);
  });
}

void MultiAppPickerField::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) openPicker();
  QFrame::mouseReleaseEvent(event);
}

// ---- rule sheet ----

RuleSheet::RuleSheet(std::optional<AppCategoryRule> rule, ProviderContainer& container, Save save,
                     Delete remove, QWidget* parent)
    : QWidget(parent),
      _rule(std::move(rule)),
      _container(&container),
      _saveAction(std::move(save)),
      _deleteAction(std::move(remove)) {
  setObjectName(QStringLiteral("ruleSheet"));
  auto& notifier = container.notifier(appCategoryProvider);
  const RuleSheetStart start = ruleSheetStart(_rule, container.read(appCategoryProvider));
  _matchType = start.matchType;
  _categoryId = start.categoryId;
  _subcategoryId = start.subcategoryId;
  _selectedBundleIds = start.selectedBundleIds;
  _detected = notifier.getAllDetectedApps();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);
  auto* body = new QWidget;
  body->setAutoFillBackground(false);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 4, 8);
  col->setSpacing(8);

  auto* titleRow = new QHBoxLayout;
  auto* title = label(_rule ? QStringLiteral("Edit Rule") : QStringLiteral("Add Rule"), TextStyle::titleLarge,
                      body, TextColor::normal, QFont::DemiBold);
  title->setObjectName(QStringLiteral("ruleSheetTitle"));
  titleRow->addWidget(title, 1);
  if (_rule) {
    _delete = iconButton(kDeleteGlyph, QStringLiteral("Delete rule"), QStringLiteral("deleteRule"), body,
                         themeColors().error);
    connect(_delete, &QToolButton::clicked, this, [this] {
      auto remove = _deleteAction;
      runAndClose([remove]() -> Task<> { return remove ? remove() : []() -> Task<> { co_return; }(); });
    });
    titleRow->addWidget(_delete);
  }
  col->addLayout(titleRow);

  col->addWidget(label(QStringLiteral("Match type"), TextStyle::labelLarge, body));
  auto* segments = new QHBoxLayout;
  segments->setSpacing(0);
  _types = new QButtonGroup(this);
  _types->setExclusive(true);
  const ThemeColors& c = themeColors();
  const std::array<std::pair<RuleMatchType, QString>, 3> kinds{
      {{RuleMatchType::exact, QStringLiteral("App")},
       {RuleMatchType::contains, QStringLiteral("Contains")},
       {RuleMatchType::regex, QStringLiteral("Regex")}}};
  for (size_t i = 0; i < kinds.size(); ++i) {
    auto* b = new QPushButton(kinds[i].second, body);
    b->setObjectName(QStringLiteral("matchType") + kinds[i].second);
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(36);
    const QString radius =
        i == 0   ? QStringLiteral("border-top-left-radius: 18px; border-bottom-left-radius: 18px;")
        : i == 2 ? QStringLiteral("border-top-right-radius: 18px; border-bottom-right-radius: 18px;")
                 : QString();
    b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; background: transparent; color: %2; "
                                    "padding: 0 16px; border-radius: 0; %3 }"
                                    "QPushButton:checked { background: %4; color: %5; }")
                         .arg(c.outline.name(), c.onSurface.name(), radius, c.secondaryContainer.name(),
                              c.onSecondaryContainer.name()));
    _types->addButton(b, int(kinds[i].first));
    segments->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, type = kinds[i].first] { chooseMatchType(type); });
  }
  segments->addStretch(1);
  col->addLayout(segments);

  _patternLabel = label(QString(), TextStyle::labelLarge, body);
  col->addSpacing(4);
  col->addWidget(_patternLabel);
  _apps = new MultiAppPickerField(
      _detected,
      [this](QStringList ids) {
        _selectedBundleIds = ids;
        _apps->setSelected(ids);
        refreshButton();
      },
      body);
  _apps->setSelected(_selectedBundleIds);
  col->addWidget(_apps);
  _pattern = new QLineEdit(start.patternText, body);
  _pattern->setObjectName(QStringLiteral("rulePattern"));
  _pattern->setFont(monoFont(14));
  connect(_pattern, &QLineEdit::textChanged, this, [this] { refreshButton(); });
  col->addWidget(_pattern);

  col->addSpacing(4);
  col->addWidget(label(QStringLiteral("Category"), TextStyle::labelLarge, body));
  _categories = new NameColorSelector({}, body);
  _categories->setObjectName(QStringLiteral("categorySelector"));
  col->addWidget(_categories);
  col->addWidget(label(QStringLiteral("Subcategory (optional)"), TextStyle::labelLarge, body));
  NameColorSelector::Options withNone;
  withNone.offerNone = true;
  _subcategories = new NameColorSelector(std::move(withNone), body);
  _subcategories->setObjectName(QStringLiteral("subcategorySelector"));
  col->addWidget(_subcategories);

  col->addSpacing(12);
  _save = new QPushButton(_rule ? QStringLiteral("Save") : QStringLiteral("Add"), body);
  _save->setObjectName(QStringLiteral("saveRule"));
  setButtonKind(_save, "filled");
  _save->setMinimumHeight(44);
  _save->setCursor(Qt::PointingHandCursor);
  connect(_save, &QPushButton::clicked, this, [this] {
    auto save = _saveAction;
    const QString pattern = effectivePattern();
    const RuleMatchType type = _matchType;
    const QString category = _categoryId;
    const QString sub = _subcategoryId;
    runAndClose([=]() -> Task<> { return save(pattern, type, category, sub); });
  });
  col->addWidget(_save);
  col->addStretch(1);
  scroll->setWidget(body);
  body->setAutoFillBackground(false);  // the sheet's surface shows through

  _watch = container.listen(appCategoryProvider, [this](const QList<AppCategory>&) { refresh(); });
  chooseMatchType(_matchType);
  refresh();
}

QString RuleSheet::effectivePattern() const {
  return pm::effectivePattern(_matchType, _pattern->text(), _selectedBundleIds);
}

QPushButton* RuleSheet::matchTypeButton(RuleMatchType type) const {
  return qobject_cast<QPushButton*>(
      _types->button(int(type == RuleMatchType::prefix ? RuleMatchType::contains : type)));
}

void RuleSheet::chooseMatchType(RuleMatchType type) {
  if (type == RuleMatchType::prefix) type = RuleMatchType::contains;
  if (type != RuleMatchType::exact) {
    _selectedBundleIds.clear();
    _apps->setSelected({});
  }
  _matchType = type;
  if (QPushButton* b = matchTypeButton(type)) b->setChecked(true);
  const bool exact = type == RuleMatchType::exact;
  _patternLabel->setText(exact                          ? QStringLiteral("Apps")
                         : type == RuleMatchType::regex ? QStringLiteral("Regex pattern")
                                                        : QStringLiteral("Pattern"));
  _apps->setVisible(exact);
  _pattern->setVisible(!exact);
  _pattern->setPlaceholderText(type == RuleMatchType::regex ? QStringLiteral("e.g. .*safari.*")
                                                            : QStringLiteral("e.g. browser, safari"));
  refreshButton();
}

void RuleSheet::refresh() {
  auto& notifier = _container->notifier(appCategoryProvider);
  const QList<AppCategory> categories = _container->read(appCategoryProvider);
  if (_categoryId.isEmpty() && !categories.isEmpty()) _categoryId = categories.first().id;
  const bool categoryExists = std::any_of(categories.begin(), categories.end(),
                                          [&](const AppCategory& a) { return a.id == _categoryId; });
  const QList<AppSubcategory> subs =
      categoryExists ? notifier.getSubcategoriesForCategory(_categoryId) : QList<AppSubcategory>{};
  if (!_subcategoryId.isEmpty() &&
      std::none_of(subs.begin(), subs.end(), [&](const AppSubcategory& s) { return s.id == _subcategoryId; }))
    _subcategoryId.clear();

  QPointer<RuleSheet> self(this);
  AppCategoryNotifier* n = &notifier;
  NameColorSelector::Options cats;
  cats.items = NameColorSelector::itemsOf(
      categories, [](const AppCategory& a) { return a.id; }, [](const AppCategory& a) { return a.name; },
      [](const AppCategory& a) { return colorOf(a.colorValue); });
  cats.selectedId = _categoryId;
  cats.onSelect = [self](QString id) {
    if (!self) return;
    self->_categoryId = id;
    self->_subcategoryId.clear();
    self->refresh();
  };
  QStringList before;
  for (const AppCategory& a : categories) before << a.id;
  cats.onAdd = [self, n, before](QString name, QColor color) -> Task<> {
    auto add = [](QPointer<RuleSheet> sheet, AppCategoryNotifier* notifier, QStringList known, QString name,
                  QColor color) -> Task<> {
      co_await notifier->addCategory(name, color.rgba());
      if (!sheet) co_return;
      for (const AppCategory& a : sheet->_container->read(appCategoryProvider)) {
        if (known.contains(a.id)) continue;
        sheet->_categoryId = a.id;
        sheet->_subcategoryId.clear();
        break;
      }
      sheet->refresh();
    };
    return add(self, n, before, std::move(name), std::move(color));
  };
  cats.onEdit = [n](NameColorSelector::Item item, QString name, QColor color) -> Task<> {
    return n->updateCategory(item.id, std::move(name), color.rgba());
  };
  _categories->setOptions(std::move(cats));

  NameColorSelector::Options subOptions;
  subOptions.offerNone = true;
  subOptions.items = NameColorSelector::itemsOf(
      subs, [](const AppSubcategory& s) { return s.id; }, [](const AppSubcategory& s) { return s.name; },
      [](const AppSubcategory& s) { return colorOf(s.colorValue); });
  subOptions.selectedId = _subcategoryId;
  subOptions.onSelect = [self](QString id) {
    if (!self) return;
    self->_subcategoryId = id;
    self->refresh();
  };
  const QString categoryId = _categoryId;
  subOptions.onAdd = [self, n, categoryId](QString name, QColor color) -> Task<> {
    auto add = [](QPointer<RuleSheet> sheet, AppCategoryNotifier* notifier, QString category, QString name,
                  QColor color) -> Task<> {
      const AppSubcategory sub = co_await notifier->addSubcategory(category, name, color.rgba());
      if (!sheet) co_return;
      sheet->_subcategoryId = sub.id;
      sheet->refresh();
    };
    return add(self, n, categoryId, std::move(name), std::move(color));
  };
  subOptions.onEdit = [self, n](NameColorSelector::Item item, QString name, QColor color) -> Task<> {
    auto edit = [](QPointer<RuleSheet> sheet, AppCategoryNotifier* notifier, QString id, QString name,
                   QColor color) -> Task<> {
      co_await notifier->updateSubcategory(id, name, color.rgba());
      if (sheet) sheet->refresh();
    };
    return edit(self, n, item.id, std::move(name), std::move(color));
  };
  _subcategories->setOptions(std::move(subOptions));
  refreshButton();
}

void RuleSheet::refreshButton() {
  const QList<AppCategory> categories = _container->read(appCategoryProvider);
  const bool categoryExists = std::any_of(categories.begin(), categories.end(),
                                          [&](const AppCategory& a) { return a.id == _categoryId; });
  _save->setEnabled(!_busy && categoryExists && !effectivePattern().isEmpty());
  if (_delete) _delete->setEnabled(!_busy);
}

void RuleSheet::runAndClose(std::function<Task<>()> action) {
  // One action at a time: a second press while the first is stored would save the rule twice.
  if (_busy) return;
  _busy = true;
  refreshButton();
  auto run = [](QPointer<RuleSheet> sheet, std::function<Task<>()> act) -> Task<> {
    bool ok = true;
    try {
      co_await act();
    } catch (...) {
      ok = false;
      logLine(QStringLiteral("[appcat] saving the rule failed: ") +
              describeException(std::current_exception()));
    }
    if (!sheet) co_return;
    sheet->_busy = false;
    if (ok) {
      Q_EMIT sheet->done();
    } else {
      sheet->refreshButton();
    }
  };
  startDetached(run(QPointer<RuleSheet>(this), std::move(action)));
}

BottomSheet* openRuleSheet(QWidget* context, ProviderContainer& container,
                           std::optional<AppCategoryRule> rule, std::function<void()> onClosed) {
  AppCategoryNotifier* n = &container.notifier(appCategoryProvider);
  RuleSheet::Save save;
  RuleSheet::Delete remove;
  if (!rule) {
    save = [n](QString pattern, RuleMatchType type, QString category, QString sub) -> Task<> {
      return n->addRule(std::move(category), std::move(pattern), type, std::move(sub));
    };
  } else {
    const AppCategoryRule original = *rule;
    save = [n, original](QString pattern, RuleMatchType type, QString category, QString sub) -> Task<> {
      AppCategoryRule changed = original;
      if (category != changed.categoryId) changed.categoryId = category;
      return n->updateRule(std::move(changed), std::move(pattern), type, std::move(sub));
    };
    remove = [n, id = original.id]() -> Task<> { return n->deleteRule(id); };
  }
  auto* content = new RuleSheet(std::move(rule), container, std::move(save), std::move(remove));
  content->setMinimumHeight(std::min(560, std::max(200, context->window()->height() - 80)));
  auto* sheet = new BottomSheet(context, content);
  QPointer<BottomSheet> guard(sheet);
  QObject::connect(content, &RuleSheet::done, sheet, [guard] {
    if (guard) guard->finish();
  });
  if (onClosed) QObject::connect(sheet, &QObject::destroyed, [onClosed] { onClosed(); });
  sheet->open();
  return sheet;
}

// ---- categories sheet ----

CategoriesSheet::CategoriesSheet(ProviderContainer* container, QWidget* parent)
    : ConsumerWidget(parent, container) {
  setObjectName(QStringLiteral("categoriesSheet"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);
  auto* body = new QWidget;
  body->setAutoFillBackground(false);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 4, 8);
  col->setSpacing(8);
  col->addWidget(
      label(QStringLiteral("Categories"), TextStyle::titleLarge, body, TextColor::normal, QFont::DemiBold));
  auto* note =
      label(QStringLiteral("Deleting a category removes its rules and subcategories; past usage shows as "
                           "Uncategorized."),
            TextStyle::bodySmall, body, TextColor::subdued);
  note->setWordWrap(true);
  col->addWidget(note);
  _list = new QVBoxLayout;
  _list->setSpacing(0);
  col->addLayout(_list);
  col->addStretch(1);
  scroll->setWidget(body);
  body->setAutoFillBackground(false);
}

void CategoriesSheet::showEvent(QShowEvent* event) {
  ConsumerWidget::showEvent(event);
  fitToWindow(this, _fraction);
}

void CategoriesSheet::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && event->position().y() < 48)
    _dragFrom = event->globalPosition().toPoint().y();
  ConsumerWidget::mousePressEvent(event);
}

void CategoriesSheet::mouseMoveEvent(QMouseEvent* event) {
  if (!_dragFrom || !window()) return ConsumerWidget::mouseMoveEvent(event);
  const int y = event->globalPosition().toPoint().y();
  _fraction = std::clamp(_fraction + double(*_dragFrom - y) / std::max(1, window()->height()), 0.3, 1.0);
  _dragFrom = y;
  fitToWindow(this, _fraction);
}

void CategoriesSheet::mouseReleaseEvent(QMouseEvent* event) {
  _dragFrom.reset();
  ConsumerWidget::mouseReleaseEvent(event);
}

void CategoriesSheet::build(WidgetRef& ref) {
  const QList<AppCategory> categories = ref.watch(appCategoryProvider);
  AppCategoryNotifier* n = &ref.notifier(appCategoryProvider);
  clearLayout(_list);
  QWidget* host = _list->parentWidget();
  if (categories.isEmpty()) {
    EmptyState::Options none;
    none.message = QStringLiteral("No categories yet.");
    none.compact = true;
    auto* empty = new EmptyState(std::move(none), host);
    empty->setObjectName(QStringLiteral("categoriesEmpty"));
    _list->addWidget(empty);
    return;
  }
  QPointer<CategoriesSheet> self(this);
  for (const AppCategory& category : categories) {
    auto* row = new QWidget(host);
    row->setObjectName(QStringLiteral("categoryRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 6, 0, 6);
    line->setSpacing(10);
    auto* dot = new QLabel(row);
    dot->setPixmap(colorDotPixmap(colorOf(category.colorValue), 14, devicePixelRatioF()));
    line->addWidget(dot);
    auto* name = new ElidedLabel(category.name, row);
    name->setObjectName(QStringLiteral("categoryName"));
    styleLabel(name, TextStyle::bodyLarge);
    line->addWidget(name, 1);
    auto* remove =
        iconButton(kDeleteGlyph, QStringLiteral("Delete category"), QStringLiteral("deleteCategory"), row);
    const QString id = category.id;
    connect(remove, &QToolButton::clicked, this, [this, n, id, nameText = category.name] {
      confirmThen(
          nameText,
          QStringLiteral("Its rules and subcategories are deleted; past usage becomes Uncategorized."),
          [n, id] { startDetached(n->deleteCategory(id)); });
    });
    line->addWidget(remove);
    _list->addWidget(row);
    for (const AppSubcategory& sub : n->getSubcategoriesForCategory(category.id)) {
      auto* subRow = new QWidget(host);
      subRow->setObjectName(QStringLiteral("subcategoryRow"));
      auto* subLine = new QHBoxLayout(subRow);
      subLine->setContentsMargins(32, 0, 0, 0);
      subLine->setSpacing(10);
      auto* subDot = new QLabel(subRow);
      subDot->setPixmap(colorDotPixmap(colorOf(sub.colorValue), 10, devicePixelRatioF()));
      subLine->addWidget(subDot);
      auto* subName = new ElidedLabel(sub.name, subRow);
      styleLabel(subName, TextStyle::bodyMedium);
      subLine->addWidget(subName, 1);
      auto* subRemove = iconButton(kDeleteGlyph, QStringLiteral("Delete subcategory"),
                                   QStringLiteral("deleteSubcategory"), subRow);
      subRemove->setFont(materialIconFont(18));
      const QString subId = sub.id;
      connect(subRemove, &QToolButton::clicked, this, [this, n, subId, subText = sub.name] {
        confirmThen(subText, QStringLiteral("Rules keep working, they just lose the subcategory tag."),
                    [n, subId] { startDetached(n->deleteSubcategory(subId)); });
      });
      subLine->addWidget(subRemove);
      _list->addWidget(subRow);
    }
    _list->addWidget(divider(host));
  }
}

void CategoriesSheet::confirmThen(const QString& name, const QString& message, std::function<void()> onYes) {
  LocationDialog::Options options;
  options.title = QStringLiteral("Delete \"") + name.section(QLatin1Char('\n'), 0, 0) + QStringLiteral("\"?");
  options.message = message;
  options.acceptLabel = QStringLiteral("Delete");
  options.destructive = true;
  auto* dialog = new LocationDialog(options, window());
  dialog->setObjectName(QStringLiteral("confirmDelete"));
  // Only the affirmative button says yes; Escape or closing the window is a no.
  connect(dialog, &QDialog::finished, dialog, [onYes](int result) {
    if (result == QDialog::Accepted) onYes();
  });
  openOver(this, dialog);
}

BottomSheet* openCategoriesSheet(QWidget* context, ProviderContainer* container) {
  auto* content = new CategoriesSheet(container);
  auto* sheet = new BottomSheet(context, content);
  sheet->open();
  content->rebuildNow();
  return sheet;
}

// ---- rules list ----

RuleDragHandle::RuleDragHandle(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("ruleDragHandle"));
  setToolTip(QStringLiteral("Drag to reorder"));
  setCursor(Qt::OpenHandCursor);
  setFont(materialIconFont(22));
  setText(QString(QChar(kDragGlyph)));
  setStyleSheet(QStringLiteral("color: %1;").arg(themeColors().onSurfaceVariant.name()));
}

void RuleDragHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
  setCursor(Qt::ClosedHandCursor);
  if (onPress) onPress(event->globalPosition().toPoint());
}

void RuleDragHandle::mouseMoveEvent(QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) && onMove) onMove(event->globalPosition().toPoint());
}

void RuleDragHandle::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QLabel::mouseReleaseEvent(event);
  setCursor(Qt::OpenHandCursor);
  if (onRelease) onRelease(event->globalPosition().toPoint());
}

namespace {

// The matched-applications line: "No matches", the first icons with the count, or "Hide".
QWidget* matchedAppsButton(const QList<DetectedApp>& apps, bool unfolded, std::function<void()> onTap,
                           QWidget* parent) {
  const ThemeColors& c = themeColors();
  if (apps.isEmpty()) {
    auto* none = label(QStringLiteral("No matches"), TextStyle::bodySmall, parent, TextColor::subdued);
    none->setObjectName(QStringLiteral("matchedAppsButton"));
    return none;
  }
  auto* button = new ClickFrame(parent);
  button->setObjectName(QStringLiteral("matchedAppsButton"));
  button->setCursor(Qt::PointingHandCursor);
  button->onClick = std::move(onTap);
  auto* row = new QHBoxLayout(button);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(4);
  QStringList texts;
  if (unfolded) {
    auto* hide = label(QStringLiteral("Hide"), TextStyle::labelMedium, button, TextColor::primary);
    row->addWidget(hide);
    row->addWidget(glyph(kCollapseGlyph, 18, c.primary, button));
    texts << hide->text();
  } else {
    const MatchedAppsSummary summary = matchedAppsSummary(int(apps.size()));
    for (int i = 0; i < summary.icons; ++i)
      row->addWidget(new AppIconWidget(apps[i], 16, std::nullopt, button));
    if (!summary.more.isEmpty()) {
      auto* more = label(summary.more, TextStyle::labelSmall, button, TextColor::subdued);
      row->addWidget(more);
      texts << summary.more;
    }
    row->addSpacing(4);
    auto* count = label(summary.count, TextStyle::labelMedium, button, TextColor::primary);
    row->addWidget(count);
    texts << summary.count;
    row->addWidget(glyph(kExpandGlyph, 18, c.primary, button));
  }
  row->addStretch(1);
  button->setAccessibleName(texts.join(QLatin1Char(' ')));
  button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return button;
}

QWidget* matchTypeChip(RuleMatchType type, QWidget* parent) {
  const ThemeColors& c = themeColors();
  auto* chip = new QFrame(parent);
  chip->setObjectName(QStringLiteral("matchTypeChip"));
  chip->setStyleSheet(QStringLiteral("#matchTypeChip { background: %1; border-radius: 6px; }")
                          .arg(c.secondaryContainer.name()));
  auto* row = new QHBoxLayout(chip);
  row->setContentsMargins(6, 2, 8, 2);
  row->setSpacing(4);
  const char16_t code = type == RuleMatchType::exact   ? kAppsGlyph
                        : type == RuleMatchType::regex ? kCodeGlyph
                                                       : kTextGlyph;
  row->addWidget(glyph(code, 14, c.onSecondaryContainer, chip));
  auto* text = label(matchTypeLabel(type), TextStyle::labelSmall, chip);
  text->setStyleSheet(QStringLiteral("color: %1;").arg(c.onSecondaryContainer.name()));
  row->addWidget(text);
  chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return chip;
}

QWidget* outputBadge(const RuleRowModel& model, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("outputBadge"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  if (model.category) {
    row->addWidget(new ColorBadge(colorOf(model.category->colorValue), model.category->name, box));
  } else {
    row->addWidget(new ColorBadge(themeColors().outline, QStringLiteral("Uncat."), box));
  }
  if (model.subcategory) {
    row->addWidget(label(QStringLiteral(" / "), TextStyle::labelSmall, box, TextColor::subdued));
    row->addWidget(new ColorBadge(colorOf(model.subcategory->colorValue), model.subcategory->name, box));
  }
  box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return box;
}

}  // namespace

RuleRow::RuleRow(const RuleRowModel& model, bool unfolded, QWidget* parent)
    : QFrame(parent), _rule(model.rule) {
  setObjectName(QStringLiteral("ruleRow"));
  setCursor(Qt::PointingHandCursor);
  setToolTip(QString());
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* main = new QHBoxLayout;
  main->setContentsMargins(4, 8, 12, 8);
  main->setSpacing(8);
  _handle = new RuleDragHandle(this);
  main->addWidget(_handle, 0, Qt::AlignVCenter);
  _switch = new SwitchButton(this);
  _switch->setObjectName(QStringLiteral("ruleEnabled"));
  _switch->setToolTip(_rule.enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
  _switch->setChecked(_rule.enabled);
  _switch->setFixedSize(44, 26);
  connect(_switch, &QAbstractButton::clicked, this, [this] {
    _switch->setChecked(_rule.enabled);  // the stored value comes back with the rebuild
    if (onToggle) onToggle();
  });
  main->addWidget(_switch, 0, Qt::AlignVCenter);

  auto* text = new QVBoxLayout;
  text->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  const RuleMatchType type = _rule.matchType();
  top->addWidget(matchTypeChip(type, this));
  if (type != RuleMatchType::exact) {
    auto* pattern = new ElidedLabel(_rule.pattern, this);
    pattern->setObjectName(QStringLiteral("rulePatternText"));
    pattern->setFont(monoFont(13));
    pattern->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    top->addWidget(pattern, 1);
  }
  top->addWidget(outputBadge(model, this));
  if (type == RuleMatchType::exact) top->addStretch(1);
  text->addLayout(top);
  _matched = matchedAppsButton(
      model.matched, unfolded,
      [this] {
        if (onFoldChange) onFoldChange();
      },
      this);
  text->addWidget(_matched, 0, Qt::AlignLeft);
  main->addLayout(text, 1);
  col->addLayout(main);

  if (unfolded && !model.matched.isEmpty()) {
    auto* chips = new WrapBox(this);
    chips->setObjectName(QStringLiteral("matchedChips"));
    for (const DetectedApp& app : model.matched) chips->add(new AppChip(app));
    auto* indent = new QHBoxLayout;
    indent->setContentsMargins(92, 0, 12, 8);
    indent->addWidget(chips);
    col->addLayout(indent);
  }
  col->addWidget(divider(this));
  if (!_rule.enabled) {
    auto* faded = new QGraphicsOpacityEffect(this);
    faded->setOpacity(0.45);
    setGraphicsEffect(faded);
  }
}

void RuleRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onOpen) onOpen();
  QFrame::mouseReleaseEvent(event);
}

AppRulesList::AppRulesList(bool embedded, ProviderContainer* container, QWidget* parent)
    : ConsumerWidget(parent, container), _embedded(embedded) {
  setObjectName(QStringLiteral("appRulesList"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(embedded ? 0 : 16, embedded ? 0 : 12, embedded ? 0 : 8, 0);
  header->addWidget(
      label(QStringLiteral("App rules"), TextStyle::titleLarge, this, TextColor::normal, QFont::DemiBold), 1);
  _manage = iconButton(kCategoryGlyph, QStringLiteral("Manage categories"),
                       QStringLiteral("manageCategories"), this);
  _add = iconButton(kAddGlyph, QStringLiteral("Add rule"), QStringLiteral("addRule"), this);
  header->addWidget(_manage);
  header->addWidget(_add);
  col->addLayout(header);
  connect(_manage, &QToolButton::clicked, this, [this] { showCategoriesSheet(); });
  connect(_add, &QToolButton::clicked, this, [this] { showRuleSheet(); });

  _rowsHost = new QWidget;
  _rowsHost->setObjectName(QStringLiteral("ruleRows"));
  _rowsLayout = new QVBoxLayout(_rowsHost);
  _rowsLayout->setContentsMargins(0, 0, 0, embedded ? 0 : kBottomSpace);
  _rowsLayout->setSpacing(0);
  if (embedded) {
    _rowsHost->setParent(this);
    col->addWidget(_rowsHost);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  } else {
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("ruleScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _rowsHost->setAutoFillBackground(false);
    _scroll->setWidget(_rowsHost);
    _rowsHost->setAutoFillBackground(false);
    col->addWidget(_scroll, 1);
  }
  _dropLine = new QFrame(_rowsHost);
  _dropLine->setObjectName(QStringLiteral("ruleDropLine"));
  _dropLine->setFixedHeight(2);
  _dropLine->setStyleSheet(QStringLiteral("background: %1;").arg(themeColors().primary.name()));
  _dropLine->hide();
}

QList<RuleRow*> AppRulesList::rows() const {
  QList<RuleRow*> out;
  for (int i = 0; i < _rowsLayout->count(); ++i)
    if (auto* row = qobject_cast<RuleRow*>(_rowsLayout->itemAt(i)->widget())) out << row;
  return out;
}

void AppRulesList::build(WidgetRef& ref) {
  ref.watch(appCategoryProvider);
  AppCategoryNotifier* n = &ref.notifier(appCategoryProvider);
  const QList<AppCategoryRule> rules = n->getAllRules();
  RuleListLookups lookups{[n](const QString& id) { return n->getCategoryById(id); },
                          [n](const QString& id) { return n->getSubcategoryById(id); }};
  const QList<RuleRowModel> models = buildRuleRows(rules, n->getAllDetectedApps(), lookups, _cache);

  _dragFrom.reset();
  _dropLine->hide();
  clearLayout(_rowsLayout);
  if (models.isEmpty()) {
    EmptyState::Options empty;
    if (_embedded) {
      empty.message = QStringLiteral("No rules yet — tap + to add one.");
      empty.compact = true;
    } else {
      empty.title = QStringLiteral("No rules yet");
      empty.message = QStringLiteral(
          "Rules assign detected apps to categories so your screen time is grouped the way "
          "you want.");
      empty.actionLabel = QStringLiteral("Add rule");
      empty.onAction = [self = QPointer<AppRulesList>(this)] {
        if (self) self->showRuleSheet();
      };
    }
    auto* view = new EmptyState(std::move(empty), _rowsHost);
    view->setObjectName(QStringLiteral("rulesEmpty"));
    _rowsLayout->addWidget(view);
    if (!_embedded) _rowsLayout->addStretch(1);
    return;
  }
  for (int i = 0; i < models.size(); ++i) {
    const RuleRowModel& model = models[i];
    auto* row = new RuleRow(model, _unfolded.contains(model.rule.id), _rowsHost);
    const AppCategoryRule rule = model.rule;
    QPointer<AppRulesList> self(this);
    row->onOpen = [self, rule] {
      if (self) self->showRuleSheet(rule);
    };
    row->onToggle = [n, rule] { startDetached(n->toggleRule(rule)); };
    row->onFoldChange = [self, id = rule.id] {
      if (!self) return;
      if (!self->_unfolded.remove(id)) self->_unfolded.insert(id);
      // Rebuilt after the click that asked for it has finished.
      QMetaObject::invokeMethod(
          self.data(),
          [self] {
            if (self) self->rebuildNow();
          },
          Qt::QueuedConnection);
    };
    row->handle()->onPress = [self, i](QPoint) {
      if (self) self->_dragFrom = i;
    };
    row->handle()->onMove = [self](QPoint p) {
      if (self) self->dragMoved(p);
    };
    row->handle()->onRelease = [self](QPoint p) {
      if (!self || !self->_dragFrom) return;
      const int from = *self->_dragFrom;
      self->_dragFrom.reset();
      self->_dropLine->hide();
      self->dropRow(from, self->insertIndexAt(p));
    };
    _rowsLayout->addWidget(row);
  }
  if (!_embedded) _rowsLayout->addStretch(1);
}

int AppRulesList::insertIndexAt(QPoint globalPos) const {
  const QList<RuleRow*> list = rows();
  const int y = _rowsHost->mapFromGlobal(globalPos).y();
  for (int i = 0; i < list.size(); ++i)
    if (y < list[i]->geometry().center().y()) return i;
  return int(list.size());
}

void AppRulesList::dragMoved(QPoint globalPos) {
  if (!_dragFrom) return;
  const QList<RuleRow*> list = rows();
  _dropBefore = insertIndexAt(globalPos);
  const int y = _dropBefore < list.size() ? list[_dropBefore]->geometry().top()
                                          : (list.isEmpty() ? 0 : list.last()->geometry().bottom());
  _dropLine->setGeometry(0, std::max(0, y - 1), _rowsHost->width(), 2);
  _dropLine->show();
  _dropLine->raise();
  if (_scroll) _scroll->ensureVisible(0, _rowsHost->mapFromGlobal(globalPos).y(), 0, 40);
}

void AppRulesList::dropRow(int from, int insertBefore) {
  const int count = int(rows().size());
  if (from < 0 || from >= count) return;
  const int to = reorderTargetIndex(from, std::clamp(insertBefore, 0, count));
  if (to == from) return;
  AppCategoryNotifier* n = &ref().notifier(appCategoryProvider);
  startDetached(n->reorderRules(from, to));
}

BottomSheet* AppRulesList::showRuleSheet(std::optional<AppCategoryRule> rule) {
  return openRuleSheet(this, ref().container(), std::move(rule));
}

BottomSheet* AppRulesList::showCategoriesSheet() { return openCategoriesSheet(this, &ref().container()); }

AppCategoryScreen::AppCategoryScreen(ProviderContainer* container, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("appCategoryScreen"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  _list = new AppRulesList(false, container, this);
  col->addWidget(_list);
}

}  // namespace pm
