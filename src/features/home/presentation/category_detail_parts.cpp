#include "features/home/presentation/category_detail_parts.h"

#include "core/extensions/seconds_format.h"
#include "core/theme/app_theme.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/overflow_progress_bar.h"
#include "core/widgets/scroll_time_picker.h"
#include "core/widgets/ui_helpers.h"
#include "features/home/domain/category_parts.h"
#include "features/home/presentation/progress_dot.h"
#include "features/home/presentation/timeline_input.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace pm {

namespace {

constexpr char16_t kTargetGlyph = 0xE1B3;   // "gps_fixed"
constexpr char16_t kWarningGlyph = 0xE002;  // "warning"
constexpr QRgb kWarningColor = 0xFFFF9800;
constexpr int kHeaderDotSize = 25;
constexpr int kDotPadding = 5;

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QColor colorOf(TrackingCategory category) { return QColor::fromRgba(TrackingCategoryX::color(category)); }

QString rgba(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

// The recent days' dots, painted in one widget: each dot centred in its padded tap area, evenly spread,
// with a ring in the category colour around the selected one. The areas are laid out as spacer items so
// they get the room a widget per dot would.
class CategoryProgressHeader::DotsRow : public QWidget {
 public:
  explicit DotsRow(CategoryProgressHeader* header) : QWidget(header), _header(header) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Hover, a hold or a right-click on a dot shows its bubble; a tap selects the day instead.
    _pointer = new PaintedBarPointer(
        this, PaintedBarPointer::Callbacks{
                  .barAt = [this](QPoint p) { return bubbleDotAt(p); },
                  .shownRect = [this](int i) -> std::optional<QRect> {
                    if (i < 0 || i >= int(_cells.size())) return std::nullopt;
                    return boxOf(i);
                  },
                  .bubbleContent = [this](int i) { return dotBubbleContent(_header->_inputs[i]); },
                  .longPress = {},
                  .tapToggles = false,
              });
  }

  void rebuild() {
    _pointer->reset();
    _pressed = -1;
    auto* row = static_cast<QHBoxLayout*>(layout());
    while (QLayoutItem* item = row->takeAt(0)) delete item;
    _cells.clear();
    _painters.assign(_header->_inputs.size(), DotPainter());
    for (const DotInputs& in : _header->_inputs) {
      const int side = sideOf(in) + 2 * kDotPadding;
      // Evenly spread: equal room around each dot.
      row->addStretch(1);
      auto* cell = new QSpacerItem(side, side, QSizePolicy::Minimum, QSizePolicy::Minimum);
      row->addSpacerItem(cell);
      _cells.push_back(cell);
    }
    row->addStretch(1);
    row->invalidate();
    update();
  }

  QRect cellOf(int i) const { return _cells[i]->geometry(); }
  QRect boxOf(int i) const {
    const QRect cell = cellOf(i);
    const int side = sideOf(_header->_inputs[i]);
    return QRect(cell.x() + kDotPadding + (cell.width() - 2 * kDotPadding - side) / 2,
                 cell.y() + kDotPadding + (cell.height() - 2 * kDotPadding - side) / 2, side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const std::vector<DotInputs>& inputs = _header->_inputs;
    const QColor ring = colorOf(_header->_progress.category);
    for (int i = 0; i < int(_cells.size()); ++i) {
      const DotInputs& in = inputs[i];
      if (i == _header->_index) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        // Just outside the dot's own box, so an overflowing dot does not cover it.
        const double r = dotBoxSide(in) / 2.0 + 2;
        p.drawEllipse(QRectF(cellOf(i)).center(), r, r);
        p.restore();
      }
      _painters[i].paint(p, boxOf(i), in, dotProgress(in.progress), 1.0, devicePixelRatioF());
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    const int cell = cellAt(event->position().toPoint());
    const bool onDot = _pointer->press(event);
    if (event->button() == Qt::LeftButton) _pressed = cell;
    if (cell < 0 && !onDot) return QWidget::mousePressEvent(event);
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    _pointer->move(event);
    if (cellAt(event->position().toPoint()) >= 0) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    _pointer->release(event);
    if (event->button() != Qt::LeftButton) return;
    const int pressed = std::exchange(_pressed, -1);
    if (pressed >= 0 && cellOf(pressed).contains(event->position().toPoint()) && _header->_onSelect)
      _header->_onSelect(pressed);
  }
  void leaveEvent(QEvent*) override { _pointer->leave(); }

 private:
  static int sideOf(const DotInputs& in) { return int(std::ceil(dotBoxSide(in))); }
  int cellAt(QPoint p) const {
    for (int i = 0; i < int(_cells.size()); ++i)
      if (cellOf(i).contains(p)) return i;
    return -1;
  }
  // The dot under the point when it has a bubble to show.
  int bubbleDotAt(QPoint p) const {
    for (int i = 0; i < int(_cells.size()); ++i) {
      if (!boxOf(i).contains(p)) continue;
      const std::optional<DotBubble> b = dotBubble(_header->_inputs[i]);
      return b && b->enabled ? i : -1;
    }
    return -1;
  }

  CategoryProgressHeader* _header;
  PaintedBarPointer* _pointer;
  std::vector<QSpacerItem*> _cells;
  std::vector<DotPainter> _painters;
  int _pressed = -1;
};

// The day's label, subdued, and its percentage in bold and the day's colour at the right end: painted
// where two labels in a row would put them, the label taking the room the percentage leaves.
class CategoryProgressHeader::TextLine : public QWidget {
 public:
  explicit TextLine(QWidget* parent)
      : QWidget(parent),
        _labelFont(AppTheme::current().font(TextStyle::bodyMedium, -1, kDefaultSpacing)),
        _percentFont(AppTheme::current().font(TextStyle::bodyMedium, QFont::Bold, kDefaultSpacing)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  }

  void setTexts(const QString& label, const QString& percent, const QColor& color) {
    const bool resized = label != _label || percent != _percent;
    _label = label;
    _percent = percent;
    _color = color;
    setAccessibleName(_label + QStringLiteral(", ") + _percent);
    if (resized) updateGeometry();
    update();
  }
  const QString& label() const { return _label; }
  const QString& percent() const { return _percent; }

  QSize sizeHint() const override {
    const QSize l = textSize(_labelFont, _label);
    const QSize p = textSize(_percentFont, _percent);
    return {l.width() + kLineSpacing + p.width(), std::max(l.height(), p.height())};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int percentWidth = textSize(_percentFont, _percent).width();
    const QRect percentRect(width() - percentWidth, 0, percentWidth, height());
    const QRect labelRect(0, 0, std::max(0, percentRect.left() - kLineSpacing), height());
    constexpr int flags = Qt::AlignLeft | Qt::AlignVCenter;
    p.setFont(_labelFont);
    p.setPen(themeColors().onSurfaceVariant);
    p.drawText(labelRect, flags, _label);
    p.setFont(_percentFont);
    p.setPen(_color);
    p.drawText(percentRect, flags, _percent);
  }

 private:
  static constexpr int kLineSpacing = 8;
  // What a plain label of the text asks for.
  QSize textSize(const QFont& font, const QString& text) const {
    QFont resolved = font.resolve(this->font());
    return QFontMetrics(resolved).boundingRect(0, 0, 2000, 2000, Qt::AlignLeft, text).size();
  }

  QFont _labelFont;
  QFont _percentFont;
  QString _label;
  QString _percent;
  QColor _color;
};

CategoryProgressHeader::CategoryProgressHeader(CategoryProgress progress, std::optional<int> selected,
                                               Select onSelect, QWidget* parent)
    : QWidget(parent), _progress(std::move(progress)), _selected(selected), _onSelect(std::move(onSelect)) {
  setObjectName(QStringLiteral("categoryProgressHeader"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  _bar = new OverflowProgressBar(0, colorOf(_progress.category), 8, this);
  col->addWidget(_bar);
  _line = new TextLine(this);
  col->addWidget(_line);
  _dotsRow = new DotsRow(this);
  col->addWidget(_dotsRow);
  rebuild();
}

void CategoryProgressHeader::setProgress(CategoryProgress progress) {
  _progress = std::move(progress);
  rebuild();
}

void CategoryProgressHeader::setSelected(std::optional<int> selected) {
  _selected = selected;
  const HeaderSelection shown = headerSelection(_progress, _selected);
  _index = shown.index;
  const QColor color = QColor::fromRgba(shown.color);
  _bar->setColor(color);
  _bar->setValue(shown.value);
  const double percent = std::isfinite(shown.value) ? std::round(shown.value * 100) : 0;
  _line->setTexts(shown.label, QString::number(qint64(percent)) + QStringLiteral("%"), color);
  _dotsRow->update();
}

QString CategoryProgressHeader::labelText() const { return _line->label(); }
QString CategoryProgressHeader::percentText() const { return _line->percent(); }

QWidget* CategoryProgressHeader::dotsRow() const { return _dotsRow; }

std::vector<CategoryProgressHeader::Dot> CategoryProgressHeader::dots() const {
  std::vector<Dot> out;
  for (int i = 0; i < int(_inputs.size()); ++i) out.push_back({_inputs[i], _dotsRow->cellOf(i), _dotsRow->boxOf(i)});
  return out;
}

void CategoryProgressHeader::rebuild() {
  _inputs.clear();
  const int n = int(_progress.history.size());
  for (int i = 0; i < n; ++i) {
    DotInputs in;
    in.progress = _progress.history[i];
    in.color = TrackingCategoryX::color(_progress.category);
    in.size = kHeaderDotSize;
    in.icon = TrackingCategoryX::icon(_progress.category);
    in.tracked = true;
    in.streak = 0;
    in.limit = _progress.isLimit();
    in.category = _progress.category;
    if (i < _progress.historyLabels.size()) in.title = _progress.historyLabels[i];
    _inputs.push_back(std::move(in));
  }
  _dotsRow->rebuild();
  setSelected(_selected);
}

// ---------------------------------------------------------------------------------------------------

QString enableCardDescription(TrackingCategory category) {
  switch (category) {
    case TrackingCategory::study:
      return QStringLiteral("Track your focus sessions and build a study streak.");
    case TrackingCategory::screenTime:
      return QStringLiteral("Set daily limits and monitor your device usage.");
    case TrackingCategory::sleep:
      return QStringLiteral("Monitor your sleep duration and quality to build healthy habits.");
    case TrackingCategory::sport:
      return QStringLiteral("Log your workouts and meet your weekly activity goals.");
  }
  return {};
}

EnableCard::EnableCard(TrackingCategory category, const QString& description, std::function<void()> onEnable,
                       QWidget* parent)
    : QFrame(parent) {
  setObjectName(QStringLiteral("enableCard"));
  setProperty("pmCard", true);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 28, 24, 24);
  col->setSpacing(12);
  auto* icon = new QLabel(this);
  icon->setPixmap(
      IconRef::of(TrackingCategoryX::icon(category)).pixmap(colorOf(category), 56, devicePixelRatioF()));
  icon->setAlignment(Qt::AlignCenter);
  col->addWidget(icon);
  const QString label = TrackingCategoryX::label(category);
  auto* title = plainLabel(QStringLiteral("Track ") + label, this);
  title->setObjectName(QStringLiteral("enableTitle"));
  title->setAlignment(Qt::AlignCenter);
  styleLabel(title, TextStyle::titleLarge, QFont::Bold);
  col->addWidget(title);
  auto* text = plainLabel(description, this);
  text->setObjectName(QStringLiteral("enableDescription"));
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  styleLabel(text, TextStyle::bodyMedium, -1, kDefaultSpacing, TextColor::subdued);
  col->addWidget(text);
  col->addSpacing(4);
  _button = new QPushButton(QStringLiteral("Start tracking ") + label.toLower(), this);
  _button->setObjectName(QStringLiteral("enableButton"));
  setButtonKind(_button, "filled");
  _button->setMinimumHeight(44);
  _button->setCursor(Qt::PointingHandCursor);
  connect(_button, &QPushButton::clicked, this, [onEnable = std::move(onEnable)] {
    if (onEnable) onEnable();
  });
  col->addWidget(_button, 0, Qt::AlignHCenter);
}

// ---------------------------------------------------------------------------------------------------

AppBarTargetPicker::AppBarTargetPicker(int targetMinutes, std::function<void(int)> onChanged, int maxHours,
                                       QWidget* parent)
    : QPushButton(parent), _target(targetMinutes), _onChanged(std::move(onChanged)), _maxHours(maxHours) {
  setObjectName(QStringLiteral("appBarTargetPicker"));
  setButtonKind(this, "text");
  setCursor(Qt::PointingHandCursor);
  setIcon(
      IconRef{IconRef::Font::material, kTargetGlyph}.pixmap(themeColors().primary, 16, devicePixelRatioF()));
  setIconSize(QSize(16, 16));
  setTarget(targetMinutes);
  connect(this, &QPushButton::clicked, this, &AppBarTargetPicker::openPicker);
}

void AppBarTargetPicker::setTarget(int minutes) {
  _target = minutes;
  setText(SecondsFormat::toHourMin(minutes));
}

void AppBarTargetPicker::openPicker() {
  ScrollTimePickerOptions options;
  options.mode = ScrollTimePickerMode::duration;
  options.maxHours = _maxHours;
  options.minuteStep = 5;
  QPointer<AppBarTargetPicker> self = this;
  openScrollTimePicker(this, _target, options, [self](std::optional<int> minutes) {
    if (self && minutes && self->_onChanged) self->_onChanged(*minutes);
  });
}

// ---------------------------------------------------------------------------------------------------

StopTrackingButton::StopTrackingButton(TrackingCategory category, std::function<void()> onStop,
                                       QWidget* parent)
    : QPushButton(QStringLiteral("Stop tracking ") + TrackingCategoryX::label(category).toLower(), parent),
      _category(category),
      _onStop(std::move(onStop)) {
  setObjectName(QStringLiteral("stopTrackingButton"));
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(48);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QColor border = themeColors().error;
  border.setAlphaF(0.5);
  setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; "
                               "border-radius: 20px; padding: 0 16px; }")
                    .arg(themeColors().error.name(), rgba(border)));
  connect(this, &QPushButton::clicked, this, [this] { startDetached(_confirm()); });
}

Task<> StopTrackingButton::_confirm() {
  QPointer<StopTrackingButton> self = this;
  const bool yes = co_await askStopTracking(this, _category);
  if (!self || !yes) co_return;
  if (self->_onStop) self->_onStop();
}

Task<bool> askEnableCategory(QWidget* context, TrackingCategory category, QString note) {
  ConfirmDialogContent content;
  content.title = QStringLiteral("Track ") + TrackingCategoryX::label(category) + QStringLiteral("?");
  content.text = std::move(note);
  content.icon = IconRef{IconRef::Font::material, kWarningGlyph};
  content.iconColor = QColor::fromRgba(kWarningColor);
  content.yesText = QStringLiteral("Enable anyway");
  content.yesName = QStringLiteral("enableAnyway");
  content.noName = QStringLiteral("enableCancel");
  co_return co_await askConfirm(context, std::move(content));
}

Task<bool> askStopTracking(QWidget* context, TrackingCategory category) {
  const QString label = TrackingCategoryX::label(category);
  ConfirmDialogContent content;
  content.title = QStringLiteral("Stop tracking ") + label + QStringLiteral("?");
  content.text = QStringLiteral("Your history is kept. You can re-enable ") + label.toLower() +
                 QStringLiteral(" tracking at any time.");
  content.yesText = QStringLiteral("Stop tracking");
  content.yesName = QStringLiteral("stopTrackingConfirm");
  content.noName = QStringLiteral("stopTrackingCancel");
  content.yesStyle = QStringLiteral("QPushButton { background-color: %1; color: %2; }")
                         .arg(themeColors().error.name(), themeColors().onError.name());
  co_return co_await askConfirm(context, std::move(content));
}

Task<> confirmEnableCategory(QWidget* context, TrackingCategory category, std::function<Task<>()> enable,
                             bool screenTimeEnabled) {
  const std::optional<QString> note = categoryEnableWarning(category, screenTimeEnabled);
  if (note) {
    const bool yes = co_await askEnableCategory(context, category, *note);
    if (!yes) co_return;
  }
  if (enable) co_await enable();
}

}  // namespace pm
