#include "features/home/presentation/time_window_list_editor.h"

#include "core/extensions/seconds_format.h"
#include "core/theme/app_theme.h"
#include "core/widgets/scroll_time_picker.h"
#include "core/widgets/section_header.h"
#include "features/home/domain/category_parts.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pm {

namespace {

constexpr char16_t kRemoveGlyph = 0xE15D;  // "remove_circle_outline"
constexpr char16_t kBreakGlyph = 0xE541;   // "local_cafe"

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QString rgba(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// A tappable time: the accent on the accent at 0.1.
QPushButton* timeChip(int minute, const QColor& accent, QWidget* parent) {
  auto* chip = new QPushButton(WindowEdits::clockText(minute), parent);
  QFont font = AppTheme::current().font(TextStyle::bodyMedium, QFont::DemiBold);
  font.setStyleHint(QFont::Monospace);
  chip->setFont(font);
  // Every chip as wide as the widest time, so the columns line up as tabular figures would.
  chip->setMinimumWidth(QFontMetrics(font).horizontalAdvance(QStringLiteral("00:00")) + 24);
  chip->setCursor(Qt::PointingHandCursor);
  QColor wash = accent;
  wash.setAlphaF(0.1);
  chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background-color: %2; border: none; "
                                     "border-radius: 8px; padding: 4px 10px; min-height: 0px; }")
                          .arg(rgba(accent), rgba(wash)));
  return chip;
}

}  // namespace

TimeWindowListEditor::TimeWindowListEditor(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)) {
  setObjectName(QStringLiteral("timeWindowListEditor"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  QPointer<TimeWindowListEditor> self = this;
  auto* header = new SectionHeader(
      SectionHeader::Options{_options.title,
                             SectionHeaderAction{QStringLiteral("Add"),
                                                 [self] {
                                                   if (self)
                                                     self->hand(WindowEdits::add(self->_options.windows));
                                                 }},
                             false,
                             {}},
      this);
  if (QPushButton* add = header->trailingButton()) {
    add->setObjectName(QStringLiteral("windowAdd"));
    add->setIcon(materialIconPixmap(MaterialIcon::add, accent(), 18, devicePixelRatioF()));
    add->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(accent())));
  }
  col->addWidget(header);
  _body = new QVBoxLayout;
  _body->setContentsMargins(0, 0, 0, 0);
  _body->setSpacing(0);
  col->addLayout(_body);
  rebuild();
}

QColor TimeWindowListEditor::accent() const { return _options.accent.value_or(themeColors().primary); }

void TimeWindowListEditor::setWindows(const QList<TimeWindow>& windows) {
  _options.windows = windows;
  rebuild();
}

void TimeWindowListEditor::hand(const QList<TimeWindow>& windows) {
  if (_options.onChanged) _options.onChanged(windows);
}

void TimeWindowListEditor::pickTime(int index, bool isStart, int minute) {
  if (index < 0 || index >= _options.windows.size()) return;
  hand(WindowEdits::pickIn(_options.windows, index, isStart, minute));
}

void TimeWindowListEditor::openPicker(int index, bool isStart) {
  if (index < 0 || index >= _options.windows.size()) return;
  const TimeWindow window = _options.windows[index];
  ScrollTimePickerOptions options;
  options.mode = ScrollTimePickerMode::timeOfDay;
  options.maxHours = 23;
  options.minuteStep = 5;
  QPointer<TimeWindowListEditor> self = this;
  openScrollTimePicker(this, isStart ? window.start : window.end, options,
                       [self, index, isStart](std::optional<int> minute) {
                         // A dismissed picker changes nothing.
                         if (self && minute) self->pickTime(index, isStart, *minute);
                       });
}

void TimeWindowListEditor::rebuild() {
  while (QLayoutItem* item = _body->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Later: a row's own click may have asked for this rebuild.
      w->hide();
      w->setObjectName(QString());
      w->deleteLater();
    }
    delete item;
  }
  const QColor accentColor = accent();
  const QList<TimeWindow>& windows = _options.windows;
  if (windows.isEmpty()) {
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("windowsEmpty"));
    box->setStyleSheet(QStringLiteral("QFrame#windowsEmpty { background-color: %1; border-radius: 12px; }")
                           .arg(themeColors().surfaceContainerHigh.name()));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(16, 14, 16, 14);
    auto* text = plainLabel(_options.emptyText, box);
    text->setWordWrap(true);
    styleLabel(text, TextStyle::bodyMedium, -1, kDefaultSpacing, TextColor::subdued);
    inner->addWidget(text);
    _body->addWidget(box);
    return;
  }
  for (int i = 0; i < windows.size(); ++i) {
    const TimeWindow w = windows[i];
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("windowRow%1").arg(i));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);
    auto* icon = new QLabel(row);
    icon->setPixmap(_options.icon.pixmap(accentColor, 16, devicePixelRatioF()));
    line->addWidget(icon);
    QPointer<TimeWindowListEditor> self = this;
    auto* start = timeChip(w.start, accentColor, row);
    start->setObjectName(QStringLiteral("windowStart"));
    connect(start, &QPushButton::clicked, this, [self, i] {
      if (self) self->openPicker(i, true);
    });
    line->addWidget(start);
    line->addWidget(plainLabel(QStringLiteral("\u2013"), row));
    auto* end = timeChip(w.end, accentColor, row);
    end->setObjectName(QStringLiteral("windowEnd"));
    connect(end, &QPushButton::clicked, this, [self, i] {
      if (self) self->openPicker(i, false);
    });
    line->addWidget(end);
    line->addStretch(1);
    auto* length = plainLabel(SecondsFormat::toHourMin(w.end - w.start), row);
    length->setObjectName(QStringLiteral("windowLength"));
    styleLabel(length, TextStyle::bodyMedium, -1, kDefaultSpacing, TextColor::subdued);
    line->addWidget(length);
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("windowRemove"));
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setIcon(IconRef{IconRef::Font::material, kRemoveGlyph}.pixmap(themeColors().onSurfaceVariant, 20,
                                                                          devicePixelRatioF()));
    remove->setIconSize(QSize(20, 20));
    connect(remove, &QToolButton::clicked, this, [self, i] {
      if (self) self->hand(WindowEdits::remove(self->_options.windows, i));
    });
    line->addWidget(remove);
    _body->addWidget(row);

    const int pause = WindowEdits::breakAfter(windows, i);
    if (i + 1 < windows.size() && pause >= 1) {
      auto* label = new QWidget(this);
      label->setObjectName(QStringLiteral("windowBreak"));
      auto* pauseRow = new QHBoxLayout(label);
      pauseRow->setContentsMargins(0, 2, 0, 2);
      pauseRow->setSpacing(4);
      pauseRow->addStretch(1);
      auto* cup = new QLabel(label);
      cup->setPixmap(IconRef{IconRef::Font::material, kBreakGlyph}.pixmap(themeColors().onSurfaceVariant, 14,
                                                                          devicePixelRatioF()));
      pauseRow->addWidget(cup);
      auto* text = plainLabel(SecondsFormat::toHourMin(pause) + QStringLiteral(" break"), label);
      text->setObjectName(QStringLiteral("windowBreakText"));
      styleLabel(text, TextStyle::labelSmall, -1, kDefaultSpacing, TextColor::subdued);
      pauseRow->addWidget(text);
      pauseRow->addStretch(1);
      _body->addWidget(label);
    } else {
      _body->addSpacing(4);
    }
  }
  auto* total = plainLabel(
      SecondsFormat::toHourMin(WindowEdits::totalMinutes(windows)) + QStringLiteral(" / day"), this);
  total->setObjectName(QStringLiteral("windowsTotal"));
  total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  styleLabel(total, TextStyle::bodyMedium, QFont::Bold);
  total->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(accentColor)));
  _body->addWidget(total);
}

}  // namespace pm
