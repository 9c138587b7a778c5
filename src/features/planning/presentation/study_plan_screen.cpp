#include "features/planning/presentation/study_plan_screen.h"

#include "core/async/task.h"
#include "core/di/container_or.h"
#include "core/extensions/seconds_format.h"
#include "core/router/app_router.h"
#include "core/services/pb_ids.h"
#include "core/theme/app_theme.h"
#include "core/utils/larchwell_date_utils.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/color_picker_dialog.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/info_overlay.h"
#include "core/widgets/modal_result.h"
#include "core/widgets/scroll_time_picker.h"
#include "core/widgets/ui_helpers.h"
#include "features/home/application/home_notifier.h"
#include "features/home/presentation/day_repartition_cell.h"
#include "features/planning/application/planning_revision.h"
#include "features/planning/application/selected_plan_topic.h"
#include "features/planning/application/topic_notifier.h"
#include "features/planning/data/exam_repository.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/presentation/add_topic_sheet.h"
#include "features/timer/data/session_repository.h"
#include "features/timer/presentation/topic_selector.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace pm {

struct PlanTapQueue {
  struct Tap {
    QDate day;
    double fraction = 0;
    double share = 0.5;
    std::optional<QString> topicId;
  };
  std::deque<Tap> queue;
  bool running = false;
};

namespace {

constexpr char16_t kBackGlyph = 0xE5C4;     // "arrow_back"
constexpr char16_t kPrevGlyph = 0xE5CB;     // "chevron_left"
constexpr char16_t kNextGlyph = 0xE5CC;     // "chevron_right"
constexpr char16_t kSplitGlyph = 0xE8B5;    // "schedule"
constexpr char16_t kDeleteGlyph = 0xE872;   // "delete"
constexpr char16_t kEditGlyph = 0xE3C9;     // "edit"
constexpr char16_t kPaletteGlyph = 0xE40A;  // "palette"

QColor argb(qint64 value) { return QColor::fromRgba(quint32(value)); }

QLabel* textLabel(const QString& text, QWidget* parent, TextStyle style = TextStyle::bodyMedium,
                  TextColor color = TextColor::normal, int weight = -1) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  styleLabel(l, style, weight, kDefaultSpacing, color);
  return l;
}

// A one-line name, cut with an ellipsis to the room it is given.
class ElidedLabel : public QWidget {
 public:
  ElidedLabel(const QString& text, QFont font, QWidget* parent = nullptr, int lines = 1)
      : QWidget(parent), _text(text), _font(std::move(font)), _lines(lines) {
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QString text() const { return _text; }
  QSize sizeHint() const override {
    const QFontMetrics fm(_font);
    return {std::min(fm.horizontalAdvance(_text) + 2, 480), fm.height() * _lines};
  }
  QSize minimumSizeHint() const override { return {20, QFontMetrics(_font).height() * _lines}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(_font);
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(_font);
    // Word-wrapped into at most `_lines` lines, the last one cut.
    QString rest = _text;
    for (int line = 0; line < _lines && !rest.isEmpty(); ++line) {
      QString shown = rest;
      if (line < _lines - 1 && fm.horizontalAdvance(rest) > width()) {
        int cut = rest.size();
        while (cut > 0 && fm.horizontalAdvance(rest.left(cut)) > width())
          cut = rest.lastIndexOf(QLatin1Char(' '), cut - 1);
        if (cut <= 0) cut = rest.size();
        shown = rest.left(cut);
      }
      shown = fm.elidedText(shown, Qt::ElideRight, width());
      p.drawText(QRect(0, line * fm.height(), width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
      rest = rest.mid(shown.size()).trimmed();
      if (shown.endsWith(QChar(0x2026))) break;
    }
  }

 private:
  QString _text;
  QFont _font;
  int _lines;
};

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  line->setStyleSheet(
      QStringLiteral("background: %1; border: none;").arg(themeColors().outlineVariant.name()));
  return line;
}

QPushButton* button(const QString& text, const char* kind, QWidget* parent, const QString& name = {}) {
  auto* b = new QPushButton(text, parent);
  setButtonKind(b, kind);
  b->setCursor(Qt::PointingHandCursor);
  b->setMinimumHeight(36);
  if (!name.isEmpty()) b->setObjectName(name);
  return b;
}

QToolButton* iconButton(char16_t glyph, const QString& tip, QWidget* parent, const QString& name) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(QString(QChar(glyph)));
  b->setFont(materialIconFont(22));
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// Its children in rows, wrapping when a row is full.
class Wrap : public QWidget {
 public:
  static constexpr int kGap = 8;
  using QWidget::QWidget;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return flowItems(items(), w, kGap, false); }
  QSize sizeHint() const override {
    const int w = std::min(flowRowWidth(items(), kGap), 560);
    return {w, flowItems(items(), w, kGap, false)};
  }
  QSize minimumSizeHint() const override {
    return {40, flowItems(items(), std::max(width(), 40), kGap, false)};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int h = flowItems(items(), width(), kGap, true);
    if (h != minimumHeight()) {
      setMinimumHeight(h);
      updateGeometry();
    }
  }

 private:
  QList<QWidget*> items() const { return findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly); }
};

QWidget* wrapOf(QWidget* parent) {
  auto* w = new Wrap(parent);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  w->setSizePolicy(policy);
  return w;
}

// A dialog with a title, a body column and a row of actions at the right.
struct PlanDialog {
  QDialog* dialog;
  QVBoxLayout* body;
  QHBoxLayout* actions;
};

PlanDialog planDialog(QWidget* context, const QString& title, const QString& name, int titleLines = 1) {
  auto* d = new QDialog(context ? context->window() : nullptr);
  d->setObjectName(name);
  d->setWindowTitle(title);
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setWindowModality(Qt::WindowModal);
  auto* col = new QVBoxLayout(d);
  col->setContentsMargins(24, 20, 24, 16);
  col->setSpacing(14);
  auto* heading =
      new ElidedLabel(title, AppTheme::current().font(TextStyle::titleLarge, QFont::DemiBold), d, titleLines);
  heading->setObjectName(QStringLiteral("dialogTitle"));
  heading->setMinimumWidth(300);
  col->addWidget(heading);
  auto* body = new QVBoxLayout;
  body->setSpacing(12);
  col->addLayout(body);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  actions->setSpacing(8);
  col->addLayout(actions);
  return {d, body, actions};
}

// Opens a dialog and reports once: the value `accepted` gives on acceptance, none otherwise.
template <typename T>
void openModal(QDialog* dialog, std::function<std::optional<T>()> accepted,
               typename ModalResult<T>::Done done) {
  QObject::connect(dialog, &QDialog::finished, dialog, [accepted, done](int result) {
    done(result == QDialog::Accepted ? accepted() : std::nullopt);
  });
  dialog->open();
}

// ---- the topic menu and its dialogs ----

QWidget* topicMenuContent(const Topic& topic, std::function<void(QString)> choose) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("topicMenu"));
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 8);
  col->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  auto* dot = new QLabel(content);
  QPixmap pix(12 * 2, 12 * 2);
  pix.setDevicePixelRatio(2);
  pix.fill(Qt::transparent);
  {
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(argb(topic.colorValue));
    p.drawEllipse(QRectF(1, 1, 10, 10));
  }
  dot->setPixmap(pix);
  head->addWidget(dot);
  auto* name =
      new ElidedLabel(topic.name, AppTheme::current().font(TextStyle::titleMedium, QFont::DemiBold), content);
  name->setObjectName(QStringLiteral("topicMenuName"));
  head->addWidget(name, 1);
  col->addLayout(head);
  col->addWidget(divider(content));
  const struct {
    const char* label;
    const char* word;
    char16_t glyph;
    bool danger;
  } entries[] = {{"Rename", "rename", kEditGlyph, false},
                 {"Change color", "recolor", kPaletteGlyph, false},
                 {"Delete", "delete", kDeleteGlyph, true}};
  for (const auto& e : entries) {
    auto* b = button(QString::fromLatin1(e.label), "text", content,
                     QStringLiteral("menu_") + QLatin1String(e.word));
    b->setStyleSheet(QStringLiteral("text-align: left; padding-left: 8px;") +
                     (e.danger ? QStringLiteral("color: %1;").arg(themeColors().error.name()) : QString()));
    b->setIcon(QIcon(materialIconPixmap(
        MaterialIcon(e.glyph), e.danger ? themeColors().error : themeColors().onSurfaceVariant, 20, 2)));
    const QString word = QString::fromLatin1(e.word);
    QObject::connect(b, &QPushButton::clicked, content, [choose, word] { choose(word); });
    col->addWidget(b);
  }
  return content;
}

Task<> runTopicMenu(QPointer<StudyPlanBody> body, ProviderContainer* container, Topic topic) {
  const auto menuOpener = [&](ModalResult<QString>::Done done) {
    auto holder = std::make_shared<QPointer<BottomSheet>>();
    QWidget* content = topicMenuContent(topic, [done, holder](QString word) {
      if (*holder) (*holder)->finish();
      done(word);
    });
    auto* sheet = new BottomSheet(body, content);
    *holder = sheet;
    QObject::connect(sheet, &BottomSheet::dismissed, sheet, [done] { done(std::nullopt); });
    QObject::connect(sheet, &QObject::destroyed, [done] { done(std::nullopt); });
    sheet->open();
  };
  const std::optional<QString> word = co_await ModalResult<QString>(menuOpener);
  if (!word || !body) co_return;
  TopicNotifier& topics = container->notifier(topicProvider);

  if (*word == QLatin1String("rename")) {
    const auto renameOpener = [&](ModalResult<QString>::Done done) {
      PlanDialog d = planDialog(body, QStringLiteral("Rename topic"), QStringLiteral("renameTopicDialog"));
      auto* field = new QLineEdit(topic.name, d.dialog);
      field->setObjectName(QStringLiteral("renameField"));
      d.body->addWidget(field);
      auto* cancel = button(QStringLiteral("Cancel"), "text", d.dialog, QStringLiteral("cancel"));
      auto* save = button(QStringLiteral("Save"), "filled", d.dialog, QStringLiteral("save"));
      d.actions->addWidget(cancel);
      d.actions->addWidget(save);
      QObject::connect(cancel, &QPushButton::clicked, d.dialog, &QDialog::reject);
      QObject::connect(save, &QPushButton::clicked, d.dialog, &QDialog::accept);
      QObject::connect(field, &QLineEdit::returnPressed, d.dialog, &QDialog::accept);
      QPointer<QLineEdit> f = field;
      openModal<QString>(
          d.dialog,
          [f]() -> std::optional<QString> {
            return f ? std::optional<QString>(f->text().trimmed()) : std::nullopt;
          },
          done);
      field->setFocus();
      field->selectAll();
    };
    const std::optional<QString> name = co_await ModalResult<QString>(renameOpener);
    if (name && !name->isEmpty()) co_await topics.rename(topic.id, *name);
    co_return;
  }

  if (*word == QLatin1String("recolor")) {
    const std::optional<QColor> color = co_await showColorPickerDialog(body, argb(topic.colorValue));
    if (color) co_await topics.recolor(topic.id, color->rgba());
    co_return;
  }

  // "delete"
  const auto confirmOpener = [&](ModalResult<bool>::Done done) {
    PlanDialog d = planDialog(body, QStringLiteral("Delete \"") + topic.name + QStringLiteral("\"?"),
                              QStringLiteral("deleteTopicDialog"), 2);
    auto* text =
        textLabel(QStringLiteral("It is removed from the topic picker, but past sessions keep its name and "
                                 "color in your charts. Planned future days using it are cleared."),
                  d.dialog);
    text->setWordWrap(true);
    text->setMaximumWidth(420);
    d.body->addWidget(text);
    auto* cancel = button(QStringLiteral("Cancel"), "text", d.dialog, QStringLiteral("cancel"));
    auto* remove = button(QStringLiteral("Delete"), "filled", d.dialog, QStringLiteral("confirmDelete"));
    remove->setStyleSheet(QStringLiteral("background: %1; color: %2;")
                              .arg(themeColors().error.name(), themeColors().onError.name()));
    d.actions->addWidget(cancel);
    d.actions->addWidget(remove);
    QObject::connect(cancel, &QPushButton::clicked, d.dialog, &QDialog::reject);
    QObject::connect(remove, &QPushButton::clicked, d.dialog, &QDialog::accept);
    openModal<bool>(
        d.dialog, [] { return std::optional<bool>(true); }, done);
  };
  const std::optional<bool> sure = co_await ModalResult<bool>(confirmOpener);
  if (!sure.value_or(false)) co_return;
  co_await topics.remove(topic.id);
  if (!body) co_return;
  if (container->read(selectedPlanTopicProvider) == topic.id)
    container->notifier(selectedPlanTopicProvider).setState(std::nullopt);
}

struct NewTopic {
  QString name;
  quint32 color = 0;
};

Task<> runAddDialog(QPointer<StudyPlanBody> body, ProviderContainer* container) {
  const auto askOpener = [&](ModalResult<NewTopic>::Done done) {
    PlanDialog d = planDialog(body, QStringLiteral("New topic"), QStringLiteral("newTopicDialog"));
    auto* field = new QLineEdit(d.dialog);
    field->setObjectName(QStringLiteral("newTopicName"));
    field->setPlaceholderText(QStringLiteral("Topic name"));
    d.body->addWidget(field);
    auto chosen = std::make_shared<quint32>(Topic::defaultColors.front());
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto swatches = std::make_shared<QList<QPointer<TopicColorSwatch>>>();
    auto* picker = new TopicColorSwatch(*chosen, d.dialog);
    picker->setObjectName(QStringLiteral("pickerSwatch"));
    picker->setCheckable(false);
    picker->setMark(IconRef::material(MaterialIcon::palette));
    QPointer<TopicColorSwatch> pickerRef = picker;
    auto choose = [chosen, swatches, pickerRef](quint32 color) {
      *chosen = color;
      for (const auto& s : *swatches)
        if (s) s->setChecked(s->color() == color);
      if (pickerRef) pickerRef->setColor(color);
    };
    for (size_t i = 0; i < 6; ++i) {
      auto* s = new TopicColorSwatch(Topic::defaultColors[i], d.dialog);
      s->setObjectName(QStringLiteral("newTopicSwatch"));
      *swatches << s;
      const quint32 color = Topic::defaultColors[i];
      QObject::connect(s, &QAbstractButton::clicked, d.dialog, [choose, color] { choose(color); });
      row->addWidget(s);
    }
    row->addSpacing(8);
    row->addWidget(picker);
    row->addStretch(1);
    d.body->addLayout(row);
    QPointer<QDialog> dialogRef = d.dialog;
    QObject::connect(picker, &QAbstractButton::clicked, d.dialog, [dialogRef, chosen, choose] {
      if (!dialogRef) return;
      openColorPickerDialog(dialogRef, QColor::fromRgba(*chosen), [choose](std::optional<QColor> c) {
        if (c) choose(c->rgba());
      });
    });
    choose(*chosen);
    auto* cancel = button(QStringLiteral("Cancel"), "text", d.dialog, QStringLiteral("cancel"));
    auto* add = button(QStringLiteral("Add"), "filled", d.dialog, QStringLiteral("addTopicConfirm"));
    d.actions->addWidget(cancel);
    d.actions->addWidget(add);
    QObject::connect(cancel, &QPushButton::clicked, d.dialog, &QDialog::reject);
    QObject::connect(add, &QPushButton::clicked, d.dialog, &QDialog::accept);
    QPointer<QLineEdit> f = field;
    openModal<NewTopic>(
        d.dialog,
        [f, chosen]() -> std::optional<NewTopic> {
          return NewTopic{f ? f->text() : QString(), *chosen};
        },
        done);
    field->setFocus();
  };
  const std::optional<NewTopic> answer = co_await ModalResult<NewTopic>(askOpener);
  if (!answer) co_return;
  const QString name = answer->name.trimmed();
  if (name.isEmpty()) co_return;
  const Topic topic = co_await container->notifier(topicProvider).addAndReturn(name, answer->color);
  if (!body) co_return;
  container->notifier(selectedPlanTopicProvider).setState(topic.id);
}

// The calendar's taps, one after another: each reads the day as the previous one left it.
Task<> runTaps(QPointer<MonthCalendar> calendar, std::shared_ptr<PlanTapQueue> taps,
               std::shared_ptr<PlanningRepository> plans, ProviderContainer* container) {
  taps->running = true;
  try {
    while (!taps->queue.empty()) {
      const PlanTapQueue::Tap tap = taps->queue.front();
      taps->queue.pop_front();
      const QString key = LarchwellDateUtils::dateKey(tap.day);
      const QList<PeriodWrite> writes =
          dayTapWrites(plans->getForDate(key), tap.fraction, tap.share, tap.topicId);
      for (qsizetype i = 0; i < writes.size(); ++i)
        co_await plans->setPeriod(key, writes[i].period, writes[i].topicId);
      // A calendar closed meanwhile keeps the writes but bumps nothing.
      if (calendar) {
        bumpPlanningRevision(*container);
        calendar->rebuildNow();
      }
    }
  } catch (...) {
    taps->queue.clear();
    taps->running = false;
    throw;
  }
  taps->running = false;
}

Task<> runPickMidday(QPointer<MonthCalendar> calendar, ProviderContainer* container, int hour) {
  ScrollTimePickerOptions options;
  options.mode = ScrollTimePickerMode::timeOfDay;
  options.minuteStep = 60;
  const std::optional<int> minutes = co_await showScrollTimePicker(calendar, hour * 60, options);
  if (!minutes || !calendar) co_return;
  co_await container->notifier(homeProvider).setPlanMiddayHour(*minutes / 60);
  if (!calendar) co_return;
  bumpPlanningRevision(*container);
}

// The translucent layer over a past day; input passes through it.
class PastVeil : public QWidget {
 public:
  explicit PastVeil(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 56));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
};

}  // namespace

// ---- long press ----

void LongPressInput::press(QWidget* w, Qt::MouseButton button, QPointF pos) {
  if (onPress) onPress(pos);
  if (button == Qt::RightButton) {
    _pressing = false;
    if (onLongPress) onLongPress();
    return;
  }
  if (button != Qt::LeftButton) return;
  _pressing = true;
  _longPressed = false;
  QPointer<QWidget> guard = w;
  _timer = appClock().singleShot(Millis(InfoOverlay::kLongPressMs), [this, guard] {
    if (!guard || !_pressing) return;
    _longPressed = true;
    if (onLongPress) onLongPress();
  });
}

void LongPressInput::release(QWidget* w, Qt::MouseButton button, QPointF pos) {
  if (button != Qt::LeftButton) return;
  const bool wasTap = _pressing && !_longPressed && w->rect().contains(pos.toPoint());
  _pressing = false;
  _timer.reset();
  if (wasTap && onTap) onTap();
}

// ---- pills ----

namespace {
constexpr int kPillHeight = 34;
constexpr int kPillMaxText = 180;
QFont pillFont(bool bold) {
  return AppTheme::current().font(TextStyle::labelLarge, bold ? QFont::DemiBold : QFont::Medium);
}
}  // namespace

TopicPill::TopicPill(const QString& label, const QColor& color, bool selected, QWidget* parent)
    : QAbstractButton(parent), _color(color), _selected(selected) {
  setText(label);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
  _input.onTap = [this] { click(); };
  _input.onLongPress = [this] {
    if (onLongPress) onLongPress();
  };
}

QSize TopicPill::sizeHint() const {
  const int label = std::min(QFontMetrics(pillFont(true)).horizontalAdvance(text()), kPillMaxText);
  return {label + 14 + 2 * 12, kPillHeight};
}

void TopicPill::mousePressEvent(QMouseEvent* event) {
  _input.press(this, event->button(), event->position());
  event->accept();
}

void TopicPill::mouseReleaseEvent(QMouseEvent* event) {
  _input.release(this, event->button(), event->position());
  event->accept();
}

void TopicPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeColors& c = themeColors();
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  QColor fill = _color;
  fill.setAlphaF(0.16f);
  p.setPen(_selected ? QPen(_color, 1.5) : QPen(c.outlineVariant, 1));
  p.setBrush(_selected ? QBrush(fill) : QBrush(Qt::NoBrush));
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  p.setPen(Qt::NoPen);
  p.setBrush(_color);
  p.drawEllipse(QPointF(12 + 4, height() / 2.0), 4, 4);
  p.setFont(pillFont(_selected));
  p.setPen(c.onSurface);
  const QRect textBox(12 + 14, 0, width() - 12 - 14 - 12, height());
  p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, textBox.width()));
}

TopicPicker::TopicPicker(QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("topicPicker"));
  setFixedHeight(kHeight);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(false);
  _row = new QWidget;
  _row->setObjectName(QStringLiteral("topicPills"));
  _layout = new QHBoxLayout(_row);
  _layout->setContentsMargins(16, 9, 16, 9);
  _layout->setSpacing(8);
  setWidget(_row);
}

void TopicPicker::setTopics(const QList<Topic>& topics, const std::optional<QString>& selected) {
  for (TopicPill* p : _pills) {
    p->hide();
    p->deleteLater();
  }
  _pills.clear();
  auto* none = new TopicPill(QStringLiteral("None"), themeColors().outline, !selected.has_value(), _row);
  none->setObjectName(QStringLiteral("pill_none"));
  connect(none, &QAbstractButton::clicked, this, [this] { Q_EMIT selectRequested(std::nullopt); });
  _pills << none;
  for (const Topic& t : topics) {
    auto* pill = new TopicPill(t.name, argb(t.colorValue), selected == t.id, _row);
    pill->setObjectName(QStringLiteral("pill_topic"));
    pill->setProperty("topicId", t.id);
    const QString id = t.id;
    connect(pill, &QAbstractButton::clicked, this, [this, id] { Q_EMIT selectRequested(id); });
    pill->onLongPress = [this, t] { Q_EMIT menuRequested(t); };
    _pills << pill;
  }
  auto* add = new TopicPill(QStringLiteral("Add"), themeColors().primary, false, _row);
  add->setObjectName(QStringLiteral("pill_add"));
  connect(add, &QAbstractButton::clicked, this, [this] { Q_EMIT addRequested(); });
  _pills << add;
  for (TopicPill* p : _pills) {
    _layout->addWidget(p);
    p->show();  // a hidden child would not count in the row's size
  }
  _row->adjustSize();
}

void TopicPicker::wheelEvent(QWheelEvent* event) {
  // A vertical wheel moves the strip sideways.
  const QPoint delta = event->angleDelta();
  const int step = delta.x() != 0 ? delta.x() : delta.y();
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
  event->accept();
}

// ---- calendar ----

CalendarDayCell::CalendarDayCell(QWidget* cell, QDate day, bool past, QWidget* parent)
    : QWidget(parent), _cell(cell), _day(day) {
  setObjectName(QStringLiteral("calendarDay"));
  setCursor(Qt::PointingHandCursor);
  cell->setParent(this);
  cell->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (past) _veil = new PastVeil(this);
  _input.onPress = [this](QPointF pos) {
    _fraction = height() > 0 ? std::clamp(pos.y() / height(), 0.0, 1.0) : 0.0;
  };
  _input.onTap = [this] { Q_EMIT tapped(_day, _fraction); };
  _input.onLongPress = [this] { Q_EMIT longPressed(_day); };
}

void CalendarDayCell::resizeEvent(QResizeEvent*) {
  _cell->setGeometry(rect());
  if (_veil) {
    _veil->setGeometry(rect());
    _veil->raise();
  }
}

void CalendarDayCell::mousePressEvent(QMouseEvent* event) {
  _input.press(this, event->button(), event->position());
  event->accept();
}

void CalendarDayCell::mouseReleaseEvent(QMouseEvent* event) {
  _input.release(this, event->button(), event->position());
  event->accept();
}

MonthGridView::MonthGridView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("monthGrid"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void MonthGridView::setCells(MonthGridLayout layout, QList<CalendarDayCell*> cells) {
  for (CalendarDayCell* c : _cells) {
    c->hide();
    c->deleteLater();
  }
  _layout = layout;
  _cells = std::move(cells);
  place();
}

void MonthGridView::resizeEvent(QResizeEvent*) { place(); }

void MonthGridView::place() {
  const std::optional<QSizeF> cell = monthCellSize(QSizeF(size()), _layout.rows);
  if (!cell) {
    for (CalendarDayCell* c : _cells) c->hide();
    return;
  }
  constexpr double kGap = 2;
  const double left = kMonthGridInset / 2;
  for (int i = 0; i < _cells.size(); ++i) {
    const int index = _layout.leading + i;
    const QRectF box(left + (index % 7) * cell->width(), (index / 7) * cell->height(), cell->width(),
                     cell->height());
    _cells[i]->setGeometry(box.adjusted(kGap, kGap, -kGap, -kGap).toRect());
    _cells[i]->show();
  }
}

MonthCalendar::MonthCalendar(ProviderContainer* container, QWidget* parent)
    : ConsumerWidget(parent, container), _taps(std::make_shared<PlanTapQueue>()) {
  setObjectName(QStringLiteral("monthCalendar"));
  const QDate today = appClock().now().date();
  _month = QDate(today.year(), today.month(), 1);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(8, 8, 8, 8);
  col->setSpacing(6);

  auto* titleRow = new QHBoxLayout;
  auto* prev =
      iconButton(kPrevGlyph, QStringLiteral("Previous month"), this, QStringLiteral("previousMonth"));
  auto* next = iconButton(kNextGlyph, QStringLiteral("Next month"), this, QStringLiteral("nextMonth"));
  _title = textLabel(QString(), this, TextStyle::titleMedium, TextColor::normal, QFont::DemiBold);
  _title->setObjectName(QStringLiteral("monthTitle"));
  _title->setAlignment(Qt::AlignCenter);
  titleRow->addWidget(prev);
  titleRow->addWidget(_title, 1);
  titleRow->addWidget(next);
  col->addLayout(titleRow);
  connect(prev, &QToolButton::clicked, this, [this] { showMonth(_month.addMonths(-1)); });
  connect(next, &QToolButton::clicked, this, [this] { showMonth(_month.addMonths(1)); });

  auto* middayRow = new QHBoxLayout;
  middayRow->setContentsMargins(8, 0, 8, 0);
  auto* icon = new QLabel(QString(QChar(kSplitGlyph)), this);
  icon->setFont(materialIconFont(18));
  middayRow->addWidget(icon);
  auto* middayText = textLabel(QStringLiteral("Midday split — morning ends, afternoon begins"), this,
                               TextStyle::bodySmall, TextColor::subdued);
  middayRow->addWidget(middayText, 1);
  _midday = button(QString(), "outlined", this, QStringLiteral("middayButton"));
  middayRow->addWidget(_midday);
  col->addLayout(middayRow);
  connect(_midday, &QPushButton::clicked, this, &MonthCalendar::pickMidday);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(int(kMonthGridInset / 2), 0, int(kMonthGridInset / 2), 0);
  header->setSpacing(0);
  for (const char* d : {"M", "T", "W", "T", "F", "S", "S"}) {
    auto* l = textLabel(QString::fromLatin1(d), this, TextStyle::labelMedium, TextColor::subdued);
    l->setAlignment(Qt::AlignCenter);
    header->addWidget(l, 1);
  }
  col->addLayout(header);

  _grid = new MonthGridView(this);
  col->addWidget(_grid, 1);

  auto* footer =
      textLabel(QStringLiteral("tap top = morning  ·  tap bottom = afternoon  ·  long-press = exams"), this,
                TextStyle::bodySmall, TextColor::subdued);
  footer->setAlignment(Qt::AlignCenter);
  col->addWidget(footer);
}

bool MonthCalendar::tapsPending() const { return _taps->running || !_taps->queue.empty(); }

void MonthCalendar::setInputs(std::optional<QString> selected, QList<Topic> activeTopics) {
  _selected = std::move(selected);
  _topics = std::move(activeTopics);
  rebuildNow();
}

void MonthCalendar::showMonth(QDate firstDay) {
  _month = QDate(firstDay.year(), firstDay.month(), 1);
  rebuildNow();
}

CalendarDayCell* MonthCalendar::cellOf(QDate day) const {
  for (CalendarDayCell* c : _grid->cells())
    if (c->day() == day) return c;
  return nullptr;
}

void MonthCalendar::build(WidgetRef& ref) {
  const CategorySettings settings = ref.watch(homeProvider);
  const QList<TimeWindow> windows = TimeWindow::decodeList(settings.workWindows);
  const int midday = settings.planMiddayHour * 60;
  _title->setText(QLocale(QLocale::English).monthName(_month.month()) + QLatin1Char(' ') +
                  QString::number(_month.year()));
  _midday->setText(QStringLiteral("%1:00").arg(settings.planMiddayHour, 2, 10, QLatin1Char('0')));

  // One month query per kind, grouped by day.
  const QList<CalendarDay> days = monthCalendarDays(
      _month, ref.read(planningRepositoryProvider)->getForMonth(_month.year(), _month.month()),
      ref.read(examRepositoryProvider)->getForMonth(_month.year(), _month.month()), windows, midday);
  QHash<QString, Topic> topicsById;
  for (const Topic& t : _topics) topicsById.insert(t.id, t);
  const QDate today = appClock().now().date();
  const ThemeColors& c = themeColors();

  const MonthGridLayout layout = monthGridLayout(_month);
  QList<CalendarDayCell*> cells;
  _shares.clear();
  for (const CalendarDay& day : days) {
    DayRepartitionCell::Options o;
    o.day = day.date;
    o.slices = day.slices;
    o.topicsById = topicsById;
    o.highlighted = day.date == today;
    o.beforeToday = day.date < today;
    o.examColor = c.error;
    o.borderColor = c.primary;
    _shares.insert(day.date, day.morningShare);
    auto* cell = new CalendarDayCell(new DayRepartitionCell(o), day.date, day.date < today, _grid);
    connect(cell, &CalendarDayCell::tapped, this, &MonthCalendar::tapDay);
    connect(cell, &CalendarDayCell::longPressed, this, &MonthCalendar::openDaySheet);
    cells << cell;
  }
  _grid->setCells(layout, cells);
}

void MonthCalendar::tapDay(QDate day, double fraction) {
  _taps->queue.push_back({day, fraction, _shares.value(day, 0.5), _selected});
  if (_taps->running) return;
  ProviderContainer* container = &ref().container();
  startDetached(
      runTaps(QPointer<MonthCalendar>(this), _taps, container->read(planningRepositoryProvider), container));
}

void MonthCalendar::openDaySheet(QDate day) {
  if (_sheet) return;
  auto* content = new ExamSheet(day, &ref().container());
  auto* sheet = new BottomSheet(this, content);
  _sheet = sheet;
  QPointer<MonthCalendar> self = this;
  connect(sheet, &QObject::destroyed, this, [self] {
    if (self) self->rebuildNow();
  });
  sheet->open();
}

void MonthCalendar::pickMidday() {
  const int hour = ref().read(homeProvider).planMiddayHour;
  startDetached(runPickMidday(QPointer<MonthCalendar>(this), &ref().container(), hour));
}

// ---- day sheet ----

namespace {

Task<> runSetPeriod(QPointer<ExamSheet> sheet, std::shared_ptr<PlanningRepository> plans,
                    ProviderContainer* container, QString key, int period, std::optional<QString> topicId) {
  co_await plans->setPeriod(key, period, topicId);
  if (!sheet) co_return;
  bumpPlanningRevision(*container);
  sheet->rebuildNow();
}

Task<> runAddExam(QPointer<ExamSheet> sheet, std::shared_ptr<ExamRepository> exams,
                  std::shared_ptr<SessionRepository> sessions, ProviderContainer* container, ExamBlock exam) {
  co_await exams->save(exam);
  // An exam already over becomes a study session at once.
  if (sessions) co_await exams->materializePastExams(*sessions);
  if (!sheet) co_return;
  bumpPlanningRevision(*container);
  sheet->rebuildNow();
}

Task<> runDeleteExam(QPointer<ExamSheet> sheet, std::shared_ptr<ExamRepository> exams,
                     ProviderContainer* container, QString id) {
  co_await exams->remove(id);
  if (!sheet) co_return;
  bumpPlanningRevision(*container);
  sheet->rebuildNow();
}

Task<> runPickTime(QPointer<ExamSheet> sheet, bool isStart, int initial) {
  ScrollTimePickerOptions options;
  options.mode = ScrollTimePickerMode::timeOfDay;
  const std::optional<int> minutes = co_await showScrollTimePicker(sheet, initial, options);
  if (!minutes || !sheet) co_return;
  sheet->setPicked(isStart, *minutes);
}

QWidget* dot(const QColor& color, QWidget* parent) {
  auto* l = new QLabel(parent);
  QPixmap pix(20, 20);
  pix.setDevicePixelRatio(2);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QRectF(1, 1, 8, 8));
  l->setPixmap(pix);
  return l;
}

void relayoutSheetOf(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (auto* sheet = qobject_cast<BottomSheet*>(p)) {
      QPointer<BottomSheet> target = sheet;
      QMetaObject::invokeMethod(
          sheet,
          [target] {
            if (target) target->relayout();
          },
          Qt::QueuedConnection);
      return;
    }
  }
}

}  // namespace

ExamSheet::ExamSheet(QDate day, ProviderContainer* container, QWidget* parent)
    : ConsumerWidget(parent, &containerOr(container)), _day(day) {
  setObjectName(QStringLiteral("ExamSheet"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 8);
}

void ExamSheet::setPeriod(int period, std::optional<QString> topicId) {
  startDetached(runSetPeriod(QPointer<ExamSheet>(this), ref().read(planningRepositoryProvider),
                             &ref().container(), LarchwellDateUtils::dateKey(_day), period,
                             std::move(topicId)));
}

void ExamSheet::chooseExamTopic(const QString& topicId) {
  _examTopic = topicId;
  rebuildNow();
}

void ExamSheet::pickTime(bool isStart) {
  startDetached(runPickTime(QPointer<ExamSheet>(this), isStart, isStart ? _times.start : _times.end));
}

void ExamSheet::setPicked(bool isStart, int minutes) {
  if (isStart) _times = examTimesWithStart(_times, minutes);
  else _times.end = minutes;
  rebuildNow();
}

void ExamSheet::addExam() {
  if (!examCanBeAdded(_examTopic, _times)) return;
  ExamBlock exam{pbId(), LarchwellDateUtils::dateKey(_day), *_examTopic, _times.start, _times.end};
  startDetached(runAddExam(QPointer<ExamSheet>(this), ref().read(examRepositoryProvider),
                           ref().read(sessionRepositoryProvider), &ref().container(), exam));
}

void ExamSheet::deleteExam(const QString& id) {
  startDetached(
      runDeleteExam(QPointer<ExamSheet>(this), ref().read(examRepositoryProvider), &ref().container(), id));
}

void ExamSheet::build(WidgetRef& ref) {
  const QString key = LarchwellDateUtils::dateKey(_day);
  const QList<ExamBlock> exams = ref.read(examRepositoryProvider)->getForDate(key);
  QList<Topic> topics;
  for (const Topic& t : ref.watch(topicProvider))
    if (t.isActive) topics << t;
  ref.watch(planningRevisionProvider);
  const QList<PlannedHours> plans = ref.read(planningRepositoryProvider)->getForDate(key);
  if (!_examTopic && !topics.isEmpty()) _examTopic = topics.front().id;

  if (_content) {
    _content->hide();
    _content->deleteLater();
  }
  _content = new QWidget(this);
  layout()->addWidget(_content);
  auto* col = new QVBoxLayout(_content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  const ThemeColors& c = themeColors();
  const QString dayText = QString::number(_day.day()) + QLatin1Char('/') + QString::number(_day.month());
  QPointer<ExamSheet> self = this;

  if (!topics.isEmpty()) {
    col->addWidget(textLabel(QStringLiteral("Plan study on ") + dayText, _content, TextStyle::titleMedium,
                             TextColor::normal, QFont::DemiBold));
    auto* hint = textLabel(
        QStringLiteral("Pick a topic for each half of the day. Study fills your work hours around exams."),
        _content, TextStyle::bodySmall, TextColor::subdued);
    hint->setWordWrap(true);
    col->addWidget(hint);
    for (int period = 0; period < 2; ++period) {
      col->addWidget(textLabel(period == 0 ? QStringLiteral("Morning") : QStringLiteral("Afternoon"),
                               _content, TextStyle::labelLarge));
      const std::optional<QString> current = periodTopic(plans, period);
      QWidget* row = wrapOf(_content);
      row->setObjectName(period == 0 ? QStringLiteral("morningRow") : QStringLiteral("afternoonRow"));
      for (const Topic& t : topics) {
        const bool selected = current == t.id;
        auto* chip = new TopicChip(t, selected, row);
        const QString id = t.id;
        connect(chip, &QAbstractButton::clicked, this, [self, period, id, selected] {
          if (self) self->setPeriod(period, selected ? std::nullopt : std::optional<QString>(id));
        });
      }
      col->addWidget(row);
    }
    col->addWidget(divider(_content));
  }

  col->addWidget(textLabel(QStringLiteral("Exams on ") + dayText, _content, TextStyle::titleMedium,
                           TextColor::normal, QFont::DemiBold));
  auto* examHint = textLabel(QStringLiteral("Planned study is scheduled around exam blocks."), _content,
                             TextStyle::bodySmall, TextColor::subdued);
  col->addWidget(examHint);
  for (const ExamBlock& e : exams) {
    const auto topic =
        std::find_if(topics.begin(), topics.end(), [&](const Topic& t) { return t.id == e.topicId; });
    const bool known = topic != topics.end();
    auto* row = new QWidget(_content);
    row->setObjectName(QStringLiteral("examRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(dot(known ? argb(topic->colorValue) : c.primary, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new ElidedLabel((known ? topic->name : QStringLiteral("Exam")) + QStringLiteral(" exam"),
                                  AppTheme::current().font(TextStyle::bodyLarge, QFont::Medium), row);
    title->setObjectName(QStringLiteral("examTitle"));
    texts->addWidget(title);
    texts->addWidget(textLabel(
        SecondsFormat::toClock(e.startMin) + QStringLiteral(" - ") + SecondsFormat::toClock(e.endMin), row,
        TextStyle::bodySmall, TextColor::subdued));
    line->addLayout(texts, 1);
    auto* del = iconButton(kDeleteGlyph, QStringLiteral("Delete exam"), row, QStringLiteral("deleteExam"));
    const QString id = e.id;
    connect(del, &QToolButton::clicked, this, [self, id] {
      if (self) self->deleteExam(id);
    });
    line->addWidget(del);
    col->addWidget(row);
  }
  if (!exams.isEmpty()) col->addWidget(divider(_content));

  if (topics.isEmpty()) {
    col->addWidget(textLabel(QStringLiteral("Create a topic first to plan an exam."), _content));
  } else {
    QWidget* chips = wrapOf(_content);
    chips->setObjectName(QStringLiteral("examTopics"));
    for (const Topic& t : topics) {
      auto* chip = new TopicChip(t, _examTopic == t.id, chips);
      const QString id = t.id;
      connect(chip, &QAbstractButton::clicked, this, [self, id] {
        if (self) self->chooseExamTopic(id);
      });
    }
    col->addWidget(chips);
    auto* times = new QHBoxLayout;
    auto* start =
        button(SecondsFormat::toClock(_times.start), "outlined", _content, QStringLiteral("examStart"));
    auto* end = button(SecondsFormat::toClock(_times.end), "outlined", _content, QStringLiteral("examEnd"));
    auto* add = button(QStringLiteral("Add exam"), "filled", _content, QStringLiteral("addExam"));
    connect(start, &QPushButton::clicked, this, [self] {
      if (self) self->pickTime(true);
    });
    connect(end, &QPushButton::clicked, this, [self] {
      if (self) self->pickTime(false);
    });
    connect(add, &QPushButton::clicked, this, [self] {
      if (self) self->addExam();
    });
    times->addWidget(start);
    times->addWidget(textLabel(QStringLiteral("-"), _content));
    times->addWidget(end);
    times->addStretch(1);
    times->addWidget(add);
    col->addLayout(times);
  }
  updateGeometry();
  relayoutSheetOf(this);
}

// ---- body and screen ----

StudyPlanBody::StudyPlanBody(ProviderContainer* container, QWidget* parent)
    : ConsumerWidget(parent, &containerOr(container)) {
  setObjectName(QStringLiteral("StudyPlanBody"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  _picker = new TopicPicker(this);
  col->addWidget(_picker);
  col->addWidget(divider(this));
  _calendar = new MonthCalendar(&containerOr(container), this);
  col->addWidget(_calendar, 1);
  ProviderContainer* c = &containerOr(container);
  connect(_picker, &TopicPicker::selectRequested, this,
          [c](std::optional<QString> id) { c->notifier(selectedPlanTopicProvider).setState(std::move(id)); });
  connect(_picker, &TopicPicker::menuRequested, this, &StudyPlanBody::showTopicMenu);
  connect(_picker, &TopicPicker::addRequested, this, &StudyPlanBody::showAddDialog);
}

void StudyPlanBody::build(WidgetRef& ref) {
  const QList<Topic> topics = ref.watch(topicProvider);
  const std::optional<QString> selected = ref.watch(selectedPlanTopicProvider);
  _picker->setTopics(topics, selected);
  _calendar->setInputs(selected, topics);
}

void StudyPlanBody::showTopicMenu(const Topic& topic) {
  startDetached(runTopicMenu(QPointer<StudyPlanBody>(this), &ref().container(), topic));
}

void StudyPlanBody::showAddDialog() {
  startDetached(runAddDialog(QPointer<StudyPlanBody>(this), &ref().container()));
}

StudyPlanScreen::StudyPlanScreen(AppRouter* router, ProviderContainer* container, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("StudyPlanScreen"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 10, 20, 6);
  QPointer<AppRouter> r = router;
  if (router) {
    auto* back = iconButton(kBackGlyph, QStringLiteral("Back"), bar, QStringLiteral("back"));
    connect(back, &QToolButton::clicked, this, [r] {
      if (r && r->canPop()) r->pop();
    });
    row->addWidget(back);
  }
  auto* title = new QLabel(QStringLiteral("Study Plan"), bar);
  title->setObjectName(QStringLiteral("screenTitle"));
  title->setFont(AppTheme::current().appBarTitleFont());
  row->addWidget(title, 1);
  col->addWidget(bar);
  _body = new StudyPlanBody(container, this);
  col->addWidget(_body, 1);
}

}  // namespace pm
