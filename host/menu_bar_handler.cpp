#include "menu_bar_handler.h"

#include "channel_arguments.h"
#include "platform/method_channel.h"
#include "tray_icons.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include <algorithm>
#include <climits>
#include <cmath>

namespace pm::host {

namespace {

const QString kStartedAt = QStringLiteral("startedAt");
const QString kPeopleStudying = QStringLiteral("peopleStudying");

int peopleCount(const QVariant& arguments) {
  const auto people = numberArgument(arguments, kPeopleStudying);
  if (!people) {
    throw ChannelError(QStringLiteral("bad-arguments"), QStringLiteral("peopleStudying must be a number"));
  }
  return static_cast<int>(std::clamp(std::floor(*people), 0.0, static_cast<double>(INT_MAX)));
}

}  // namespace

MenuBarHandler::MenuBarHandler(Clock& clock, QSystemTrayIcon* tray, QObject* parent)
    : QObject(parent), _clock(clock), _tray(tray) {
  if (_tray) {
    _menu = std::make_unique<QMenu>();
    _status = _menu->addAction(displayText());
    _status->setEnabled(false);
    _menu->addSeparator();
    QAction* open = _menu->addAction(QStringLiteral("Open Pellmoor"));
    connect(open, &QAction::triggered, this, &MenuBarHandler::openRequested);
    _menu->addSeparator();
    QAction* quit = _menu->addAction(QStringLiteral("Quit"));
    connect(quit, &QAction::triggered, this, &MenuBarHandler::quitRequested);
    _tray->setContextMenu(_menu.get());
  }
  refresh();
}

MenuBarHandler::~MenuBarHandler() {
  if (_tray && _tray->contextMenu() == _menu.get()) _tray->setContextMenu(nullptr);
}

Task<QVariant> MenuBarHandler::handle(QString method, QVariant arguments) {
  if (method == QStringLiteral("startTimer")) {
    const auto startedAt = numberArgument(arguments, kStartedAt);
    if (!startedAt) {
      throw ChannelError(QStringLiteral("bad-arguments"), QStringLiteral("startedAt must be a number"));
    }
    const int people = peopleCount(arguments);
    _startedAt = *startedAt;
    _people = people;
    _running = true;
    _ticker = _clock.periodic(Millis(1000), [this] { refresh(); });
    refresh();
  } else if (method == QStringLiteral("stopTimer")) {
    _running = false;
    _ticker.reset();
    refresh();
  } else if (method == QStringLiteral("updatePeople")) {
    _people = peopleCount(arguments);
    refresh();
  } else {
    throw ChannelError(QStringLiteral("unimplemented"), QStringLiteral("Unknown method ") + method);
  }
  co_return QVariant();
}

QString MenuBarHandler::formatElapsed(qint64 seconds) {
  seconds = std::max<qint64>(0, seconds);
  const qint64 h = seconds / 3600;
  const qint64 m = seconds % 3600 / 60;
  const qint64 s = seconds % 60;
  const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  if (h == 0) return two(m) + QLatin1Char(':') + two(s);
  return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
}

QString MenuBarHandler::clockText() const {
  if (!_running) return {};
  // Whole seconds since the start; a start in the future (another device's clock) reads 00:00.
  const double elapsed = static_cast<double>(_clock.nowMs()) / 1000.0 - _startedAt;
  return formatElapsed(static_cast<qint64>(std::floor(std::clamp(elapsed, 0.0, 1e12))));
}

QString MenuBarHandler::peopleText() const { return QString::number(_people) + QStringLiteral(" studying"); }

QString MenuBarHandler::displayText() const {
  if (!_running) return QStringLiteral("Pellmoor");
  return clockText() + QStringLiteral(" · ") + peopleText();
}

void MenuBarHandler::refresh() {
  if (!_tray) return;
  _tray->setToolTip(displayText());
  if (_status) _status->setText(displayText());
  const bool wasRunning = _tray->property("pm_running").toBool();
  if (_tray->icon().isNull() || wasRunning != _running) {
    _tray->setIcon(trayIcon(_running));
    _tray->setProperty("pm_running", _running);
  }
}

}  // namespace pm::host
