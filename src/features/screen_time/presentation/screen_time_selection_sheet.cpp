#include "features/screen_time/presentation/screen_time_selection_sheet.h"

#include "core/extensions/seconds_format.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/modal_result.h"
#include "core/widgets/ui_helpers.h"
#include "features/home/presentation/category_screen_frame.h"
#include "features/screen_time/application/categorized_usage_providers.h"
#include "features/screen_time/presentation/usage_segments.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace pm {

namespace {

constexpr char16_t kExpandGlyph = 0xE5CF;    // "expand_more"
constexpr char16_t kCollapseGlyph = 0xE5CE;  // "expand_less"

QString durationOf(double seconds) { return SecondsFormat::secondsToHourMin(std::llround(seconds)); }

QLabel* dot(const QColor& color, QWidget* parent) {
  QPixmap pm(10, 10);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QRectF(0, 0, 10, 10));
  p.end();
  auto* l = new QLabel(parent);
  l->setPixmap(pm);
  l->setFixedSize(10, 10);
  return l;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  return line;
}

}  // namespace

ScreenTimeSelectionSheet::ScreenTimeSelectionSheet(QList<CategorizedUsage> groups, SelectionMode mode,
                                                   ProviderContainer* container)
    : ConsumerWidget(nullptr, container), _groups(std::move(groups)), _mode(mode) {
  setObjectName(QStringLiteral("selectionSheet"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 8, 24, 24);
  col->setSpacing(8);
  const bool focus = mode == SelectionMode::focus;
  auto* title =
      plainText(focus ? QStringLiteral("Counts as focus") : QStringLiteral("Counts as screen time"), this);
  title->setObjectName(QStringLiteral("sheetTitle"));
  styleLabel(title, TextStyle::titleLarge, QFont::Bold);
  col->addWidget(title);
  auto* note = plainText(
      focus ? QStringLiteral("Pick the categories whose app usage counts as soft focus.")
            : QStringLiteral("Pick the categories and subcategories that count toward your daily limit."),
      this);
  note->setWordWrap(true);
  styleLabel(note, TextStyle::bodyMedium, -1, kDefaultSpacing, TextColor::subdued);
  col->addWidget(note);
  col->addWidget(divider(this));
  auto* listBox = new QWidget(this);
  _list = new QVBoxLayout(listBox);
  _list->setContentsMargins(0, 0, 0, 0);
  _list->setSpacing(0);
  col->addWidget(listBox);
  col->addWidget(divider(this));
  auto* footer = new QHBoxLayout;
  auto* counted = plainText(QStringLiteral("Counted total"), this);
  styleLabel(counted, TextStyle::bodyLarge);
  footer->addWidget(counted, 1);
  _total = plainText(QString(), this);
  _total->setObjectName(QStringLiteral("countedTotal"));
  styleLabel(_total, TextStyle::bodyLarge, QFont::Bold);
  footer->addWidget(_total);
  col->addLayout(footer);
}

QString ScreenTimeSelectionSheet::countedTotalText() const { return _total->text(); }

void ScreenTimeSelectionSheet::build(WidgetRef& ref) {
  while (QLayoutItem* item = _list->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const bool focus = _mode == SelectionMode::focus;
  const QSet<QString> keys =
      focus ? ref.watch(focusSelectionProvider) : ref.watch(screenTimeSelectionProvider);
  ProviderContainer* container = &ref.container();
  const auto toggle = [container, focus](const QString& key, bool on) {
    if (focus) container->notifier(focusSelectionProvider).toggle(key, on);
    else container->notifier(screenTimeSelectionProvider).toggle(key, on);
  };
  QWidget* listBox = _list->parentWidget();
  if (_groups.isEmpty()) {
    auto* none = plainText(QStringLiteral("No usage data yet today."), listBox);
    none->setObjectName(QStringLiteral("noUsage"));
    styleLabel(none, TextStyle::bodyMedium, -1, kDefaultSpacing, TextColor::subdued);
    _list->addWidget(none);
  }
  QPointer<ScreenTimeSelectionSheet> self = this;
  double total = 0;
  for (int i = 0; i < _groups.size(); ++i) {
    const CategorizedUsage& g = _groups[i];
    total += countedSecondsFor(g, keys);
    const QString key = catKey(g.category ? std::optional<QString>(g.category->id) : std::nullopt);
    const bool ticked = keys.contains(key);
    QList<const SubcategorizedUsage*> subs;
    for (const SubcategorizedUsage& s : g.subs)
      if (s.subcategory) subs << &s;
    auto* row = new QWidget(listBox);
    row->setObjectName(QStringLiteral("selectionRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(8);
    auto* box = new QCheckBox(row);
    box->setObjectName(QStringLiteral("categoryCheck"));
    box->setAccessibleName(key);
    box->setChecked(ticked);
    connect(box, &QCheckBox::toggled, this, [toggle, key](bool on) { toggle(key, on); });
    line->addWidget(box);
    line->addWidget(dot(g.category ? usageGroupColor(g) : themeColors().outline, row));
    auto* name = plainText(usageGroupName(g), row);
    name->setObjectName(QStringLiteral("categoryName"));
    styleLabel(name, TextStyle::bodyLarge);
    line->addWidget(name, 1);
    auto* duration = plainText(durationOf(g.seconds), row);
    duration->setObjectName(QStringLiteral("categoryDuration"));
    styleLabel(duration, TextStyle::bodyMedium, -1, kDefaultSpacing, TextColor::subdued);
    line->addWidget(duration);
    if (!subs.isEmpty()) {
      const bool open = _expanded.contains(i);
      auto* expand = new QToolButton(row);
      expand->setObjectName(QStringLiteral("expandSubcategories"));
      expand->setAutoRaise(true);
      expand->setToolTip(open ? QStringLiteral("Hide subcategories") : QStringLiteral("Show subcategories"));
      expand->setIcon(glyphPixmap(open ? kCollapseGlyph : kExpandGlyph, themeColors().onSurfaceVariant, 20));
      connect(expand, &QToolButton::clicked, this, [self, i] {
        if (!self) return;
        if (!self->_expanded.remove(i)) self->_expanded.insert(i);
        self->rebuildNow();
      });
      line->addWidget(expand);
    }
    _list->addWidget(row);
    if (subs.isEmpty() || !_expanded.contains(i)) continue;
    for (const SubcategorizedUsage* s : subs) {
      const QString sk = subKey(s->subcategory->id);
      auto* subRow = new QWidget(listBox);
      subRow->setObjectName(QStringLiteral("subcategoryRow"));
      auto* sl = new QHBoxLayout(subRow);
      sl->setContentsMargins(32, 2, 0, 2);
      sl->setSpacing(8);
      auto* sb = new QCheckBox(subRow);
      sb->setObjectName(QStringLiteral("subcategoryCheck"));
      sb->setAccessibleName(sk);
      sb->setChecked(ticked || keys.contains(sk));
      sb->setEnabled(!ticked);  // the whole category counts already
      connect(sb, &QCheckBox::toggled, this, [toggle, sk](bool on) { toggle(sk, on); });
      sl->addWidget(sb);
      sl->addWidget(dot(QColor::fromRgba(QRgb(s->subcategory->colorValue)), subRow));
      auto* sn = plainText(s->subcategory->name, subRow);
      styleLabel(sn, TextStyle::bodyMedium);
      sl->addWidget(sn, 1);
      auto* sd = plainText(durationOf(s->seconds), subRow);
      styleLabel(sd, TextStyle::bodySmall, -1, kDefaultSpacing, TextColor::subdued);
      sl->addWidget(sd);
      _list->addWidget(subRow);
    }
  }
  _total->setText(durationOf(total));
  relayoutEnclosingSheet(this);
}

Task<> showScreenTimeSelectionSheet(QWidget* context, QList<CategorizedUsage> groups, SelectionMode mode,
                                    ProviderContainer* container) {
  QPointer<QWidget> anchor = context;
  const auto opener = [&](ModalResult<bool>::Done done) {
    if (!anchor) {
      done(std::nullopt);
      return;
    }
    auto* content = new ScreenTimeSelectionSheet(std::move(groups), mode, container);
    auto* sheet = new BottomSheet(anchor, content);
    QObject::connect(sheet, &QObject::destroyed, [done] { done(true); });
    sheet->open();
  };
  ModalResult<bool> closed(opener);
  co_await std::move(closed);
}

}  // namespace pm
