#include "features/home/presentation/group_list_section.h"

#include "core/di/container_or.h"
#include "core/domain/tracking_category.h"
#include "core/router/app_router.h"
#include "core/theme/app_theme.h"
#include "core/widgets/provider_watcher.h"
#include "core/widgets/section_header.h"
#include "core/widgets/ui_helpers.h"
#include "features/group/application/group_providers.h"
#include "features/group/presentation/group_screen.h"
#include "features/group/presentation/group_widgets.h"
#include "features/home/presentation/progress_dot.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace pm {

namespace {

constexpr char16_t kChevronGlyph = 0xE5CC;  // "chevron_right"
constexpr int kChevronSize = 22;
constexpr double kCardRadius = 14;

void paintCard(QWidget* widget, bool pressed) {
  const ThemeColors& c = themeColors();
  const QColor fill = pressed ? c.surfaceContainerHigh : c.surfaceContainerLow;
  const qreal dpr = widget->devicePixelRatioF();
  // Cards of one size look alike: the list's cards and those of a screen opened again share the picture.
  const QString key = QStringLiteral("pm.groupcard.%1x%2.%3.%4.%5")
                          .arg(widget->width())
                          .arg(widget->height())
                          .arg(dpr, 0, 'g', 17)
                          .arg(fill.rgba())
                          .arg(c.outlineVariant.rgba());
  QPixmap picture;
  if (!QPixmapCache::find(key, &picture)) {
    picture = QPixmap(widget->size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    p.fillPath(path, fill);
    p.setPen(QPen(c.outlineVariant, 1));
    p.drawPath(path);
    p.end();
    QPixmapCache::insert(key, picture);
  }
  QPainter(widget).drawPixmap(0, 0, picture);
}

// Room in a layout for what a card paints, laid out as a widget of these sizes would be (a spacer
// would not do: layouts leave out the spacing around spacers).
class PaintedSlot : public QLayoutItem {
 public:
  PaintedSlot(QSize hint, QSize minimum, QSize maximum) : _hint(hint), _min(minimum), _max(maximum) {}
  QSize sizeHint() const override { return _hint; }
  QSize minimumSize() const override { return _min; }
  QSize maximumSize() const override { return _max; }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool isEmpty() const override { return false; }
  void setGeometry(const QRect& rect) override { _rect = rect; }
  QRect geometry() const override { return _rect; }

 private:
  QSize _hint, _min, _max;
  QRect _rect;
};

// A line of text, as a label of `font` cut to its width takes room: a line's height, any width.
PaintedSlot* textSlot(const QFont& font) {
  const int height = QFontMetrics(font).height();
  return new PaintedSlot(QSize(0, height), QSize(0, height), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

// A square of `side` for a glyph: fixed, as an icon widget of that size.
PaintedSlot* glyphSlot(int side) {
  return new PaintedSlot(QSize(side, side), QSize(side, side), QSize(side, side));
}

// A glyph of the icon font centred in its slot as a fixed-size icon widget is, clipped to its square.
void paintGlyph(QPainter& p, const QRect& slot, char16_t glyph, int side, const QColor& color) {
  const QRect square(slot.x() + (slot.width() - side) / 2, slot.y() + (slot.height() - side) / 2, side, side);
  p.save();
  p.setClipRect(square);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(materialIconFont(side));
  p.setPen(color);
  p.drawText(square, Qt::AlignCenter, QString(QChar(glyph)));
  p.restore();
}

// A line of text drawn as a label draws its plain text: left, centred in its height, clipped to its box.
void paintLine(QPainter& p, const QRect& box, const QFont& font, const QColor& color, const QString& text) {
  p.save();
  p.setClipRect(box);
  p.setPen(color);
  p.setFont(font);
  p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
  p.restore();
}

constexpr int kAddGlyphSize = 22;

// A card-shaped button: "Create or join a group" in the primary colour after a plus, both painted.
class AddGroupTile : public QWidget {
 public:
  explicit AddGroupTile(std::function<void()> onTap, QWidget* parent)
      : QWidget(parent),
        _onTap(std::move(onTap)),
        _font(AppTheme::current().font(TextStyle::titleSmall, QFont::DemiBold)),
        _text(QStringLiteral("Create or join a group")) {
    setObjectName(QStringLiteral("homeCreateGroup"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_text);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(10);
    _glyph = glyphSlot(kAddGlyphSize);
    row->addItem(_glyph);
    // As a label of the text takes room: its whole line, and more when the row has it.
    const QSize line = QFontMetrics(_font).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, _text).size();
    _line = new PaintedSlot(line, line, QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    row->addItem(_line);
    row->setStretch(1, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    paintCard(this, _pressed);
    QPainter p(this);
    const ThemeColors& c = themeColors();
    paintGlyph(p, _glyph->geometry(), char16_t(MaterialIcon::add), kAddGlyphSize, c.primary);
    paintLine(p, _line->geometry(), _font, c.primary, _text);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    _pressed = true;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const bool tap =
        _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    update();
    if (tap && _onTap) _onTap();
  }

 private:
  std::function<void()> _onTap;
  QFont _font;
  QString _text;
  QLayoutItem* _glyph;
  QLayoutItem* _line;
  bool _pressed = false;
};

}  // namespace

QString memberCountText(int count) {
  return count == 1 ? QStringLiteral("1 member") : QString::number(count) + QStringLiteral(" members");
}

// ---- GlimpseDots ----

GlimpseDots::GlimpseDots(const GroupGlimpse& glimpse, QWidget* parent)
    : QWidget(parent), _animation(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("glimpseDots"));
  for (GroupRuleKind kind : allGroupRuleKinds) {
    const auto fraction = glimpse.fractions.find(kind);
    if (fraction == glimpse.fractions.end()) continue;
    const TrackingCategory category = GroupRuleKindX::trackingCategory(kind);
    DotInputs in;
    in.progress = fraction->second;
    in.color = TrackingCategoryX::color(category);
    in.icon = TrackingCategoryX::icon(category);
    in.size = kDotSize;
    in.tracked = true;
    in.streak = 0;
    in.limit = TrackingCategoryX::isLimit(category);
    if (const auto level = glimpse.levels.find(kind); level != glimpse.levels.end()) in.level = level->second;
    in.category = category;
    _dots.push_back(in);
  }
  _painters.resize(_dots.size());
  // One growth for all: each dot's drawn progress is its own target times the eased time, as a dot's
  // own animation from 0 would give.
  _animation->setDuration(kDotAnimationMs);
  _animation->setEasingCurve(QEasingCurve::OutCubic);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _growth = value.toDouble();
    update();
  });
  _animation->setStartValue(0.0);
  _animation->setEndValue(1.0);
  _animation->start();
  setVisible(!_dots.empty());
}

double GlimpseDots::animatedProgress(int dot) const { return dotProgress(_dots[dot].progress) * _growth; }

void GlimpseDots::finishAnimation() {
  _animation->stop();
  _growth = 1;
  update();
}

int GlimpseDots::side(int dot) const { return int(std::ceil(dotBoxSide(_dots[dot]))); }

// 4 pixels on each side of every dot.
QSize GlimpseDots::sizeHint() const {
  if (_dots.empty()) return {};
  int width = 8 + 8 * (int(_dots.size()) - 1), height = 0;
  for (int i = 0; i < int(_dots.size()); ++i) {
    width += side(i);
    height = std::max(height, side(i));
  }
  return {width, height};
}

void GlimpseDots::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const qreal dpr = devicePixelRatioF();
  int x = 4;
  for (int i = 0; i < int(_dots.size()); ++i) {
    const int s = side(i);
    // Centred in the row's height, each in its own square.
    const QRect box(x, (height() - s) / 2, s, s);
    p.setRenderHint(QPainter::Antialiasing, false);
    _painters[i].paint(p, box, _dots[i], animatedProgress(i), 1, dpr);
    x += s + 8;
  }
}

// ---- GroupCard ----

GroupCard::GroupCard(Group group, AppRouter* router, ProviderContainer* container, QWidget* parent)
    : QWidget(parent),
      _group(std::move(group)),
      _router(router),
      _nameFont(AppTheme::current().font(TextStyle::titleSmall, QFont::DemiBold)),
      _countFont(AppTheme::current().font(TextStyle::bodySmall, -1)),
      _countText(QStringLiteral(" ")) {
  setObjectName(QStringLiteral("homeGroupEntry"));
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(_group.name);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 10, 12);
  row->setSpacing(8);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  _nameSlot = textSlot(_nameFont);
  texts->addItem(_nameSlot);
  _countSlot = textSlot(_countFont);
  texts->addItem(_countSlot);
  row->addLayout(texts, 1);
  _trailing = new QHBoxLayout;
  _trailing->setSpacing(0);
  row->addLayout(_trailing);
  _chevronSlot = glyphSlot(kChevronSize);
  row->addItem(_chevronSlot);
  _watcher = new ProviderWatcher(
      this, [this](WidgetRef& ref) { build(ref); }, &containerOr(container));
  _watcher->rebuildNow();
}

bool GroupCard::showsSpinner() const { return _spinner != nullptr; }

void GroupCard::build(WidgetRef& ref) {
  const AsyncValue<GroupGlimpse> glimpse = ref.watch(groupGlimpseProvider(_group.id));
  if (_spinner) {
    _spinner->deleteLater();
    _spinner = nullptr;
  }
  if (_dots) {
    _dots->deleteLater();
    _dots = nullptr;
  }
  if (glimpse.hasValue()) {
    _countText = memberCountText(glimpse.value()->memberCount);
    _dots = new GlimpseDots(*glimpse.value(), this);
    _trailing->addWidget(_dots);
  } else {
    // A blank line keeps the card's height while the glimpse loads or after it failed.
    _countText = QStringLiteral(" ");
    if (glimpse.isLoading()) {
      _spinner = new GroupSpinner(22, themeColors().primary, this);
      _trailing->addWidget(_spinner);
    }
  }
  setAccessibleDescription(_countText.trimmed());
  update();
}

void GroupCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The layout has placed the slots by now: the name is cut to the room it was given.
  _shownName = QFontMetrics(_nameFont).elidedText(_group.name.section(QLatin1Char('\n'), 0, 0),
                                                  Qt::ElideRight, std::max(0, _nameSlot->geometry().width()));
  setToolTip(_shownName == _group.name ? QString() : _group.name);
}

void GroupCard::paintEvent(QPaintEvent*) {
  paintCard(this, _pressed);
  QPainter p(this);
  const ThemeColors& c = themeColors();
  paintLine(p, _nameSlot->geometry(), _nameFont, c.onSurface, _shownName);
  const QRect count = _countSlot->geometry();
  paintLine(p, count, _countFont, c.onSurfaceVariant,
            QFontMetrics(_countFont).elidedText(_countText, Qt::ElideRight, std::max(0, count.width())));
  paintGlyph(p, _chevronSlot->geometry(), kChevronGlyph, kChevronSize, c.onSurfaceVariant);
}

void GroupCard::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _pressed = true;
  update();
}

void GroupCard::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap =
      _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  _pressed = false;
  update();
  if (tap && _router) _router->push(QStringLiteral("/home/group/") + _group.id);
}

// ---- GroupListSection ----

GroupListSection::GroupListSection(AppRouter* router, ProviderContainer* container, QWidget* parent)
    : QWidget(parent), _container(&containerOr(container)), _router(router) {
  setObjectName(QStringLiteral("homeGroups"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  SectionHeader::Options header;
  header.title = QStringLiteral("Groups");
  header.small = true;
  header.spacing = QMargins(4, 4, 4, 2);
  col->addWidget(new SectionHeader(header, this));
  _list = new QVBoxLayout;
  _list->setSpacing(8);
  col->addLayout(_list);
  _addTile = new AddGroupTile([this] { showCreateGroupSheet(this, _container); }, this);
  col->addWidget(_addTile);
  _watcher = new ProviderWatcher(
      this, [this](WidgetRef& ref) { build(ref); }, _container);
  _watcher->rebuildNow();
}

QList<GroupCard*> GroupListSection::cards() const {
  QList<GroupCard*> out;
  for (int i = 0; i < _list->count(); ++i) {
    if (auto* card = qobject_cast<GroupCard*>(_list->itemAt(i)->widget())) out << card;
  }
  return out;
}

bool GroupListSection::showsSpinner() const { return _spinner != nullptr; }

void GroupListSection::rebuildNow() { _watcher->rebuildNow(); }

void GroupListSection::build(WidgetRef& ref) {
  const AsyncValue<std::vector<Group>> groups = ref.watch(myGroupsProvider);
  std::vector<Group> next;
  const bool loading = !groups.hasValue() && !groups.hasError();
  if (groups.hasValue()) next = *groups.value();
  // Cards keep their glimpse while the same groups come back.
  if (_built && next == _shown && loading == (_spinner != nullptr)) return;
  _built = true;
  _shown = next;
  while (_list->count() > 0) {
    QLayoutItem* item = _list->takeAt(0);
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  _spinner = nullptr;
  if (loading) {
    auto* holder = new QWidget(this);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 12, 0, 12);
    _spinner = new GroupSpinner(28, themeColors().primary, holder);
    row->addWidget(_spinner, 0, Qt::AlignCenter);
    _list->addWidget(holder);
    _addTile->hide();
    return;
  }
  for (const Group& g : next) _list->addWidget(new GroupCard(g, _router, _container, this));
  _addTile->show();
}

}  // namespace pm
