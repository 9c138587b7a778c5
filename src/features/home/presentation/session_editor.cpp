#include "features/home/presentation/session_editor.h"

#include "core/async/clock.h"
#include "core/di/container_or.h"
#include "core/extensions/seconds_format.h"
#include "core/theme/app_theme.h"
#include "core/utils/log.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/modal_result.h"
#include "core/widgets/provider_watcher.h"
#include "core/widgets/scroll_time_picker.h"
#include "core/widgets/ui_helpers.h"
#include "features/home/application/timeline_providers.h"
#include "features/planning/application/topic_notifier.h"
#include "features/planning/domain/day_minutes.h"
#include "features/planning/presentation/add_topic_sheet.h"
#include "features/screen_time/application/screen_time_progress.h"
#include "features/screen_time/application/sleep_providers.h"
#include "features/sport/application/sport_notifier.h"
#include "features/stats/application/stats_providers.h"
#include "features/timer/data/session_repository.h"
#include "features/timer/presentation/topic_selector.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace pm {

namespace {

constexpr Argb kSportAccent = 0xFFFF9800;
constexpr Argb kStudyAccent = 0xFF4CAF50;
constexpr Argb kRed = 0xFFF44336;
constexpr char16_t kDeleteGlyph = 0xE92E;  // "delete_outline" of the Material icon font

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// A small modal dialog over the context's window, centred, answering through `onDone` once.
QDialog* centredDialog(QWidget* context) {
  auto* dialog = new QDialog(context->window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setObjectName(QStringLiteral("pmDialogSurface"));
  return dialog;
}

void openCentred(QDialog* dialog, QWidget* context) {
  dialog->adjustSize();
  QWidget* win = context->window();
  dialog->move(win->mapToGlobal(win->rect().center()) - QPoint(dialog->width() / 2, dialog->height() / 2));
  dialog->open();
}

Task<std::optional<QDate>> calendarDate(QWidget* context, QDate initial, QDate first, QDate last) {
  // Named, not written inside the co_await: GCC 12 miscompiles that form.
  const auto opener = [&](ModalResult<QDate>::Done done) {
    QDialog* dialog = centredDialog(context);
    dialog->setWindowTitle(QStringLiteral("Date"));
    auto* col = new QVBoxLayout(dialog);
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("sessionDateCalendar"));
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(initial);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    col->addWidget(calendar);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    setButtonKind(cancel, "text");
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    setButtonKind(ok, "filled");
    row->addWidget(cancel);
    row->addWidget(ok);
    col->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, calendar, done](int result) {
      Q_UNUSED(dialog);
      done(result == QDialog::Accepted ? std::optional<QDate>(calendar->selectedDate()) : std::nullopt);
    });
    openCentred(dialog, context);
  };
  co_return co_await ModalResult<QDate>(opener);
}

Task<std::optional<int>> scrollTime(QWidget* context, int minutes) {
  ScrollTimePickerOptions options;
  options.mode = ScrollTimePickerMode::timeOfDay;
  options.maxHours = 23;
  options.minuteStep = 1;
  co_return co_await showScrollTimePicker(context, minutes, options);
}

Task<bool> confirmDialog(QWidget* context, QString title, QString text) {
  const auto opener = [&](ModalResult<bool>::Done done) {
    QDialog* dialog = centredDialog(context);
    dialog->setWindowTitle(title);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(24, 24, 24, 16);
    col->setSpacing(16);
    auto* heading = plainLabel(title, dialog);
    styleLabel(heading, TextStyle::headlineSmall);
    col->addWidget(heading);
    auto* body = plainLabel(text, dialog);
    styleLabel(body, TextStyle::bodyMedium, -1, kDefaultSpacing, TextColor::subdued);
    col->addWidget(body);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    setButtonKind(cancel, "text");
    auto* yes = new QPushButton(QStringLiteral("Delete"), dialog);
    yes->setObjectName(QStringLiteral("confirmDelete"));
    setButtonKind(yes, "filled");
    yes->setStyleSheet(QStringLiteral("background-color: #F44336; color: white;"));
    row->addWidget(cancel);
    row->addWidget(yes);
    col->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
    // Only the affirmative button answers yes; closing any other way is no.
    QObject::connect(dialog, &QDialog::finished, dialog, [done](int result) { done(result == QDialog::Accepted); });
    openCentred(dialog, context);
  };
  const std::optional<bool> answer = co_await ModalResult<bool>(opener);
  co_return answer.value_or(false);
}

Task<> waitUntilClosed(QPointer<QWidget> sheet) {
  if (!sheet) co_return;
  const auto opener = [&](ModalResult<bool>::Done done) {
    QObject::connect(sheet, &QObject::destroyed, [done] { done(true); });
  };
  co_await ModalResult<bool>(opener);
}

}  // namespace

void refreshSessionViews(ProviderContainer& container) {
  container.invalidate(studyProgressProvider);
  container.invalidate(sportProgressProvider);
  container.invalidate(sleepProgressProvider);
  container.invalidate(screenTimeProgressProvider);
  container.invalidate(todayTimelineProvider);
  container.invalidate(weekTimelineProvider);
}

BottomSheet* openSessionEditor(QWidget* context, ProviderContainer* container, const QString& sessionId) {
  ProviderContainer& c = containerOr(container);
  std::optional<Session> session;
  for (const Session& s : c.read(sessionRepositoryProvider)->getAll())
    if (s.id == sessionId) session = s;
  if (!session) return nullptr;
  auto* content = new EditSessionSheet(*session, &c);
  auto* sheet = new BottomSheet(context, content);
  QObject::connect(content, &EditSessionSheet::finished, sheet, &BottomSheet::finish);
  sheet->open();
  return sheet;
}

// ---- DateTimeField ----

DateTimeField::DateTimeField(QString label, QColor accent, QWidget* parent)
    : QAbstractButton(parent), _label(std::move(label)), _accent(accent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(_label);
}

void DateTimeField::setValue(const QDateTime& value, bool error) {
  _value = value;
  _error = error;
  update();
}

QString DateTimeField::dateText() const { return QLocale::c().toString(_value.toLocalTime().date(), QStringLiteral("ddd d MMM")); }
QString DateTimeField::timeText() const { return _value.toLocalTime().toString(QStringLiteral("HH:mm")); }

QSize DateTimeField::sizeHint() const { return {150, 84}; }

void DateTimeField::paintEvent(QPaintEvent*) {
  const ThemeColors& theme = themeColors();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(theme.onSurfaceVariant);
  p.setFont(AppTheme::current().font(TextStyle::labelMedium));
  p.drawText(QRectF(0, 0, width(), 18), Qt::AlignLeft | Qt::AlignVCenter, _label);
  const QRectF box(0.5, 22.5, width() - 1, height() - 23);
  QColor border = _error ? QColor::fromRgba(kRed) : _accent;
  border.setAlphaF(_error ? 0.6 : 0.3);
  p.setPen(QPen(border, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box, 10, 10);
  p.setPen(theme.onSurface);
  p.setFont(AppTheme::current().font(TextStyle::bodyMedium));
  p.drawText(box.adjusted(12, 6, -12, -box.height() / 2), Qt::AlignLeft | Qt::AlignBottom, dateText());
  p.setPen(_error ? QColor::fromRgba(kRed) : _accent);
  p.setFont(AppTheme::current().font(TextStyle::titleLarge, QFont::DemiBold));
  p.drawText(box.adjusted(12, box.height() / 2, -12, -6), Qt::AlignLeft | Qt::AlignTop, timeText());
}

// ---- EditSessionSheet ----

EditSessionSheet::Pickers& EditSessionSheet::pickers() {
  static Pickers p{calendarDate, scrollTime, confirmDialog};
  return p;
}

void EditSessionSheet::resetPickers() { pickers() = Pickers{calendarDate, scrollTime, confirmDialog}; }

QString EditSessionSheet::title() const {
  if (!isSport()) return QStringLiteral("Study");
  return _session.sportType.isEmpty() ? QStringLiteral("Sport") : _session.sportType;
}

EditSessionSheet::EditSessionSheet(Session session, ProviderContainer* container, QWidget* parent)
    : QWidget(parent), _session(std::move(session)), _container(&containerOr(container)) {
  setObjectName(QStringLiteral("editSessionSheet"));
  _end = _session.completedAt.toLocalTime();
  _start = _end.addSecs(-_session.durationSeconds);
  _topicId = _session.topicId;
  const QColor accent = QColor::fromRgba(isSport() ? kSportAccent : kStudyAccent);

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 4, 20, 20);
  col->setSpacing(12);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* square = new QFrame(this);
  square->setFixedSize(12, 12);
  square->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 4px;").arg(accent.name()));
  header->addWidget(square);
  auto* name = plainLabel(title(), this);
  name->setObjectName(QStringLiteral("sessionTitle"));
  styleLabel(name, TextStyle::titleMedium, QFont::DemiBold);
  name->setMaximumWidth(360);
  name->setText(name->fontMetrics().elidedText(title(), Qt::ElideRight, 360));
  header->addWidget(name, 1);
  _delete = new QToolButton(this);
  _delete->setObjectName(QStringLiteral("deleteSession"));
  _delete->setToolTip(QStringLiteral("Delete session"));
  _delete->setAccessibleName(QStringLiteral("Delete session"));
  _delete->setAutoRaise(true);
  _delete->setFont(materialIconFont(22));
  _delete->setText(QString(QChar(kDeleteGlyph)));
  _delete->setStyleSheet(QStringLiteral("color: #F44336;"));
  header->addWidget(_delete);
  col->addLayout(header);

  auto* fields = new QHBoxLayout;
  fields->setSpacing(12);
  _startField = new DateTimeField(QStringLiteral("Start"), accent, this);
  _startField->setObjectName(QStringLiteral("sessionStart"));
  _endField = new DateTimeField(QStringLiteral("End"), accent, this);
  _endField->setObjectName(QStringLiteral("sessionEnd"));
  fields->addWidget(_startField, 1);
  fields->addWidget(_endField, 1);
  col->addLayout(fields);

  _span = plainLabel(QString(), this);
  _span->setObjectName(QStringLiteral("sessionSpan"));
  _span->setAlignment(Qt::AlignCenter);
  col->addWidget(_span);

  if (!isSport()) {
    auto* topicTitle = plainLabel(QStringLiteral("Topic"), this);
    styleLabel(topicTitle, TextStyle::labelLarge);
    col->addWidget(topicTitle);
    QPointer<EditSessionSheet> self = this;
    _topics = new TopicSelector(
        _topicId, {}, [self](std::optional<QString> id) { if (self) self->selectTopic(std::move(id)); },
        [self] { if (self) startDetached(self->addTopic()); }, this);
    _topics->setObjectName(QStringLiteral("sessionTopics"));
    col->addWidget(_topics);
    auto* watcher = new ProviderWatcher(
        this, [self](WidgetRef& ref) { if (self) self->_topics->setTopics(self->_topicId, ref.watch(topicProvider)); },
        _container);
    watcher->rebuildNow();
  }

  _save = new QPushButton(QStringLiteral("Save"), this);
  _save->setObjectName(QStringLiteral("saveSession"));
  setButtonKind(_save, "filled");
  _save->setMinimumHeight(44);
  col->addWidget(_save);

  connect(_startField, &QAbstractButton::clicked, this, [this] { startDetached(pickStart()); });
  connect(_endField, &QAbstractButton::clicked, this, [this] { startDetached(pickEnd()); });
  connect(_save, &QPushButton::clicked, this, [this] { startDetached(save()); });
  connect(_delete, &QToolButton::clicked, this, [this] { startDetached(remove()); });
  refresh();
}

void EditSessionSheet::refresh() {
  const bool ok = valid();
  _startField->setValue(_start, false);
  _endField->setValue(_end, !ok);
  if (ok) {
    _span->setText(SecondsFormat::toHourMin(_start.secsTo(_end) / 60));
    styleLabel(_span, TextStyle::bodyMedium, -1, kDefaultSpacing, TextColor::subdued);
    _span->setStyleSheet(QString());
  } else {
    _span->setText(QStringLiteral("End must be after start"));
    styleLabel(_span, TextStyle::bodyMedium);
    _span->setStyleSheet(QStringLiteral("color: #F44336;"));
  }
  _save->setEnabled(ok && !_busy);
}

void EditSessionSheet::setStart(const QDateTime& start) {
  _start = start;
  if (!(_start < _end)) _end = _start.addSecs(5 * 60);
  refresh();
}

void EditSessionSheet::setEnd(const QDateTime& end) {
  _end = end;
  refresh();
}

void EditSessionSheet::selectTopic(std::optional<QString> topicId) {
  _topicId = std::move(topicId);
  if (_topics) _topics->setTopics(_topicId, _container->read(topicProvider));
}

Task<std::optional<QDateTime>> EditSessionSheet::pick(QDateTime value) {
  QPointer<EditSessionSheet> self = this;
  const Pickers p = pickers();
  const QDate today = appClock().now().toLocalTime().date();
  const QDate initial = value.date();
  const std::optional<QDate> date = co_await p.date(this, initial, initial.addDays(-365), today.addDays(1));
  if (!date || !self) co_return std::nullopt;
  const std::optional<int> minutes = co_await p.time(self, value.time().hour() * 60 + value.time().minute());
  if (!minutes || !self) co_return std::nullopt;
  co_return atDayMinute(*date, *minutes);
}

Task<> EditSessionSheet::pickStart() {
  QPointer<EditSessionSheet> self = this;
  const std::optional<QDateTime> picked = co_await pick(_start);
  if (picked && self) self->setStart(*picked);
}

Task<> EditSessionSheet::pickEnd() {
  QPointer<EditSessionSheet> self = this;
  const std::optional<QDateTime> picked = co_await pick(_end);
  if (picked && self) self->setEnd(*picked);
}

Task<> EditSessionSheet::save() {
  if (!valid() || _busy) co_return;
  QPointer<EditSessionSheet> self = this;
  ProviderContainer* container = _container;
  const QString id = _session.id;
  const qint64 duration = _start.secsTo(_end);
  const QDateTime end = _end;
  const std::optional<QString> topic = _topicId;
  _busy = true;
  refresh();
  try {
    co_await container->read(sessionRepositoryProvider)->updateSession(id, duration, end, topic, !topic.has_value());
  } catch (const std::exception& e) {
    logLine(QStringLiteral("[timeline] session save failed: %1").arg(QString::fromUtf8(e.what())));
    if (self) {
      self->_busy = false;
      self->refresh();
    }
    co_return;
  }
  refreshSessionViews(*container);
  if (self) Q_EMIT self->finished();
}

Task<> EditSessionSheet::remove() {
  if (_busy) co_return;
  QPointer<EditSessionSheet> self = this;
  ProviderContainer* container = _container;
  const QString id = _session.id;
  const QString text = title() + QStringLiteral(", ") + SecondsFormat::secondsToHourMin(_session.durationSeconds);
  const bool yes = co_await pickers().confirmDelete(this, QStringLiteral("Delete this session?"), text);
  if (!yes || !self) co_return;
  self->_busy = true;
  self->refresh();
  try {
    co_await container->read(sessionRepositoryProvider)->deleteSession(id);
  } catch (const std::exception& e) {
    logLine(QStringLiteral("[timeline] session delete failed: %1").arg(QString::fromUtf8(e.what())));
    if (self) {
      self->_busy = false;
      self->refresh();
    }
    co_return;
  }
  refreshSessionViews(*container);
  if (self) Q_EMIT self->finished();
}

Task<> EditSessionSheet::addTopic() {
  QPointer<EditSessionSheet> self = this;
  ProviderContainer* container = _container;
  QSet<QString> known;
  for (const Topic& t : container->read(topicProvider)) known.insert(t.id);
  QPointer<QWidget> sheet = openAddTopicSheet(this, container);
  co_await waitUntilClosed(sheet);
  if (!self) co_return;
  for (const Topic& t : container->read(topicProvider))
    if (!known.contains(t.id)) {
      self->selectTopic(t.id);
      break;
    }
}

}  // namespace pm
