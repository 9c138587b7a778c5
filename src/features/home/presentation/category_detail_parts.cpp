#include "features/home/presentation/category_detail_parts.h"

#include "core/extensions/seconds_format.h"
#include "core/theme/app_theme.h"
#include "core/widgets/modal_result.h"
#include "core/widgets/overflow_progress_bar.h"
#include "core/widgets/scroll_time_picker.h"
#include "core/widgets/ui_helpers.h"
#include "features/home/domain/category_parts.h"
#include "features/home/presentation/progress_dot.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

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

struct DialogContent {
  QString title;
  QString text;
  std::optional<IconRef> icon;
  QColor iconColor;
  QString yesText;
  QString yesName;
  QString noName;
  QString yesStyle;  // extra style of the affirmative button
};

// A centred modal dialog with "Cancel" and one affirmative button; only that button answers yes.
Task<bool> askDialog(QWidget* context, DialogContent content) {
  QPointer<QWidget> anchor = context;
  const auto opener = [&](ModalResult<bool>::Done done) {
    if (!anchor) {
      done(false);
      return;
    }
    auto* dialog = new QDialog(anchor->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("pmDialogSurface"));
    dialog->setWindowTitle(content.title);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(24, 24, 24, 16);
    col->setSpacing(16);
    if (content.icon) {
      auto* icon = new QLabel(dialog);
      icon->setObjectName(QStringLiteral("dialogIcon"));
      icon->setPixmap(content.icon->pixmap(content.iconColor, 32, dialog->devicePixelRatioF()));
      icon->setAlignment(Qt::AlignCenter);
      col->addWidget(icon);
    }
    auto* heading = plainLabel(content.title, dialog);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setWordWrap(true);
    styleLabel(heading, TextStyle::headlineSmall);
    if (content.icon) heading->setAlignment(Qt::AlignCenter);
    col->addWidget(heading);
    auto* body = plainLabel(content.text, dialog);
    body->setObjectName(QStringLiteral("dialogText"));
    body->setWordWrap(true);
    body->setMinimumWidth(320);
    styleLabel(body, TextStyle::bodyMedium, -1, kDefaultSpacing, TextColor::subdued);
    col->addWidget(body);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(content.noName);
    setButtonKind(cancel, "text");
    auto* yes = new QPushButton(content.yesText, dialog);
    yes->setObjectName(content.yesName);
    setButtonKind(yes, "filled");
    if (!content.yesStyle.isEmpty()) yes->setStyleSheet(content.yesStyle);
    // Return never picks the affirmative button on its own.
    for (QPushButton* b : {cancel, yes}) {
      b->setAutoDefault(false);
      b->setDefault(false);
    }
    row->addWidget(cancel);
    row->addWidget(yes);
    col->addLayout(row);
    auto yesPressed = std::make_shared<bool>(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(yes, &QPushButton::clicked, dialog, [dialog, yesPressed] {
      *yesPressed = true;
      dialog->accept();
    });
    // Only the affirmative button answers yes; closing any other way is no.
    QObject::connect(dialog, &QDialog::finished, dialog, [done, yesPressed](int) { done(*yesPressed); });
    dialog->adjustSize();
    QWidget* win = anchor->window();
    dialog->move(win->mapToGlobal(win->rect().center()) - QPoint(dialog->width() / 2, dialog->height() / 2));
    dialog->open();
  };
  // Named, not written inside the co_await: GCC 12 miscompiles that form.
  ModalResult<bool> modal(opener);
  const std::optional<bool> answer = co_await std::move(modal);
  co_return answer.value_or(false);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

// A dot with its padded tap area and, while selected, a ring in the category colour.
class CategoryProgressHeader::DotCell : public QWidget {
 public:
  DotCell(ProgressDot* dot, QColor ring, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _dot(dot), _ring(ring), _onTap(std::move(onTap)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kDotPadding, kDotPadding, kDotPadding, kDotPadding);
    layout->addWidget(dot, 0, Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
  }
  void setSelected(bool selected) {
    _selected = selected;
    update();
  }
  bool isSelected() const { return _selected; }
  ProgressDot* dot() const { return _dot; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_selected) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_ring, 2));
    p.setBrush(Qt::NoBrush);
    // Just outside the dot's own box, so an overflowing dot does not cover it.
    const double r = dotBoxSide(_dot->options()) / 2.0 + 2;
    p.drawEllipse(QRectF(rect()).center(), r, r);
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
  }

 private:
  ProgressDot* _dot;
  QColor _ring;
  std::function<void()> _onTap;
  bool _selected = false;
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
  auto* line = new QHBoxLayout;
  _label = plainLabel(QString(), this);
  _label->setObjectName(QStringLiteral("headerLabel"));
  styleLabel(_label, TextStyle::bodyMedium, -1, kDefaultSpacing, TextColor::subdued);
  line->addWidget(_label, 1);
  _percent = plainLabel(QString(), this);
  _percent->setObjectName(QStringLiteral("headerPercent"));
  styleLabel(_percent, TextStyle::bodyMedium, QFont::Bold);
  line->addWidget(_percent);
  col->addLayout(line);
  _dotsRow = new QWidget(this);
  auto* dots = new QHBoxLayout(_dotsRow);
  dots->setContentsMargins(0, 0, 0, 0);
  dots->setSpacing(0);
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
  _label->setText(shown.label);
  const double percent = std::isfinite(shown.value) ? std::round(shown.value * 100) : 0;
  _percent->setText(QString::number(qint64(percent)) + QStringLiteral("%"));
  _percent->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
  for (int i = 0; i < int(_cells.size()); ++i) _cells[i]->setSelected(i == _index);
}

QString CategoryProgressHeader::labelText() const { return _label->text(); }
QString CategoryProgressHeader::percentText() const { return _percent->text(); }

QWidget* CategoryProgressHeader::dotCell(int index) const {
  return index >= 0 && index < int(_cells.size()) ? _cells[index] : nullptr;
}

ProgressDot* CategoryProgressHeader::dot(int index) const {
  return index >= 0 && index < int(_cells.size()) ? _cells[index]->dot() : nullptr;
}

void CategoryProgressHeader::rebuild() {
  auto* dots = static_cast<QHBoxLayout*>(_dotsRow->layout());
  while (QLayoutItem* item = dots->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  _cells.clear();
  const QColor color = colorOf(_progress.category);
  const int n = int(_progress.history.size());
  QPointer<CategoryProgressHeader> self = this;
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
    auto* dot = new ProgressDot(in);
    dot->finishAnimation();
    auto* cell = new DotCell(
        dot, color,
        [self, i] {
          if (self && self->_onSelect) self->_onSelect(i);
        },
        _dotsRow);
    cell->setObjectName(QStringLiteral("headerDot%1").arg(i));
    // Evenly spread: equal room around each dot.
    dots->addStretch(1);
    dots->addWidget(cell);
    _cells.push_back(cell);
  }
  dots->addStretch(1);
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
  DialogContent content;
  content.title = QStringLiteral("Track ") + TrackingCategoryX::label(category) + QStringLiteral("?");
  content.text = std::move(note);
  content.icon = IconRef{IconRef::Font::material, kWarningGlyph};
  content.iconColor = QColor::fromRgba(kWarningColor);
  content.yesText = QStringLiteral("Enable anyway");
  content.yesName = QStringLiteral("enableAnyway");
  content.noName = QStringLiteral("enableCancel");
  co_return co_await askDialog(context, std::move(content));
}

Task<bool> askStopTracking(QWidget* context, TrackingCategory category) {
  const QString label = TrackingCategoryX::label(category);
  DialogContent content;
  content.title = QStringLiteral("Stop tracking ") + label + QStringLiteral("?");
  content.text = QStringLiteral("Your history is kept. You can re-enable ") + label.toLower() +
                 QStringLiteral(" tracking at any time.");
  content.yesText = QStringLiteral("Stop tracking");
  content.yesName = QStringLiteral("stopTrackingConfirm");
  content.noName = QStringLiteral("stopTrackingCancel");
  content.yesStyle = QStringLiteral("QPushButton { background-color: %1; color: %2; }")
                         .arg(themeColors().error.name(), themeColors().onError.name());
  co_return co_await askDialog(context, std::move(content));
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
