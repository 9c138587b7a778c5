#include "features/auth/presentation/login_screen.h"

#include "core/async/task.h"
#include "core/di/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/error.h"
#include "core/utils/log.h"
#include "core/widgets/ui_helpers.h"
#include "features/auth/data/auth_repository.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

// Outside any namespace, as Qt asks: a static link keeps the compiled assets only when they are named.
static void initAssets() { Q_INIT_RESOURCE(assets); }

namespace pm {

namespace {

constexpr char16_t kLoginGlyph = 0xEA77;  // Material Icons "login"
constexpr int kLogoSize = 96;
constexpr int kColumnMaxWidth = 400;

// The logo mark: a focus ring with a sweep and a dot on a rounded tile. The asset's tile and mark
// colours are swapped for the theme's primary and on-primary colours.
QPixmap logoMark(const ThemeColors& c, qreal dpr) {
  static const bool assetsReady = (initAssets(), true);
  Q_UNUSED(assetsReady);
  QFile file(QStringLiteral(":/assets/brand/logo_mark.svg"));
  QString svg = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  svg.replace(QStringLiteral("#4CAF50"), c.primary.name())
      .replace(QStringLiteral("#FFFFFF"), c.onPrimary.name());
  QSvgRenderer renderer(svg.toUtf8());
  QPixmap pixmap(QSize(kLogoSize, kLogoSize) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter, QRectF(0, 0, kLogoSize, kLogoSize));
  return pixmap;
}

QString cssColor(const QColor& color) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

}  // namespace

// The small circular progress indicator that stands in the button's icon place while busy.
class BusySpinner : public QWidget {
 public:
  explicit BusySpinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(20, 20);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setColor(const QColor& color) {
    _color = color;
    update();
  }

 protected:
  void showEvent(QShowEvent*) override {
    _ticker = appClock().periodic(Millis(50), [this] {
      _angle = (_angle + 18) % 360;
      update();
    });
  }
  void hideEvent(QHideEvent*) override { _ticker.reset(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(_color, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt counts angles anticlockwise in sixteenths of a degree.
    p.drawArc(QRectF(1, 1, 18, 18), -_angle * 16, 270 * 16);
  }

 private:
  QColor _color;
  int _angle = 0;
  std::unique_ptr<Timer> _ticker;
};

// One press of the button: settled once, by the sign-in's outcome or the end of the wait.
struct LoginScreen::Attempt {
  bool settled = false;
};

namespace {

// Not a member: the sign-in goes on after the screen is gone (and after its wait ended).
Task<> runSignIn(std::shared_ptr<AuthRepository> repository,
                 std::function<void(std::exception_ptr)> settle) {
  std::exception_ptr error;
  try {
    co_await repository->signInWithGoogle();
  } catch (...) {
    error = std::current_exception();
  }
  settle(error);
}

}  // namespace

LoginScreen::LoginScreen(ProviderContainer* container, QWidget* parent)
    : QWidget(parent), _container(container ? container : &rootContainer()) {
  setObjectName(QStringLiteral("loginScreen"));
  // The column takes the width up to its cap (the button spans it), centred both ways.
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(32, 32, 32, 32);
  auto* column = new QWidget(this);
  column->setMaximumWidth(kColumnMaxWidth);
  column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  outer->addStretch(1);
  outer->addWidget(column, 100);
  outer->addStretch(1);

  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addStretch(1);
  auto* logo = new QLabel(column);
  logo->setObjectName(QStringLiteral("loginLogo"));
  logo->setFixedSize(kLogoSize, kLogoSize);
  col->addWidget(logo, 0, Qt::AlignHCenter);
  col->addSpacing(24);

  auto* title = new QLabel(QStringLiteral("Pellmoor"), column);
  title->setTextFormat(Qt::PlainText);
  title->setAlignment(Qt::AlignCenter);
  styleLabel(title, TextStyle::displaySmall, QFont::Black);
  col->addWidget(title);
  col->addSpacing(8);

  auto* tagline = new QLabel(QStringLiteral("Stay focused. Build habits."), column);
  tagline->setTextFormat(Qt::PlainText);
  tagline->setAlignment(Qt::AlignCenter);
  styleLabel(tagline, TextStyle::bodyLarge, -1, kDefaultSpacing, TextColor::subdued);
  col->addWidget(tagline);
  col->addSpacing(48);

  _button = new QPushButton(column);
  _button->setObjectName(QStringLiteral("signInButton"));
  _button->setAccessibleName(QStringLiteral("Sign in with Google"));
  _button->setFixedHeight(kButtonHeight);
  _button->setCursor(Qt::PointingHandCursor);
  setButtonKind(_button, "filled");
  auto* inside = new QHBoxLayout(_button);
  inside->setContentsMargins(16, 0, 16, 0);
  inside->setSpacing(10);
  inside->addStretch(1);
  _buttonIcon = new QLabel(QString(QChar(kLoginGlyph)), _button);
  _buttonIcon->setFont(materialIconFont(20));
  _buttonIcon->setFixedSize(20, 20);
  _buttonIcon->setAlignment(Qt::AlignCenter);
  _buttonIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
  inside->addWidget(_buttonIcon);
  _spinner = new BusySpinner(_button);
  _spinner->hide();
  inside->addWidget(_spinner);
  _buttonText = new QLabel(QStringLiteral("Sign in with Google"), _button);
  _buttonText->setTextFormat(Qt::PlainText);
  _buttonText->setFont(AppTheme::current().font(TextStyle::labelLarge));
  _buttonText->setAttribute(Qt::WA_TransparentForMouseEvents);
  inside->addWidget(_buttonText);
  inside->addStretch(1);
  col->addWidget(_button);
  connect(_button, &QPushButton::clicked, this, &LoginScreen::startSignIn);

  _error = new QLabel(column);
  _error->setObjectName(QStringLiteral("loginError"));
  _error->setTextFormat(Qt::PlainText);
  _error->setAlignment(Qt::AlignCenter);
  _error->setWordWrap(true);
  styleLabel(_error, TextStyle::bodyMedium);
  _error->hide();
  col->addSpacing(16);
  col->addWidget(_error);
  col->addStretch(1);
  applyColors();
}

LoginScreen::~LoginScreen() = default;

QString LoginScreen::errorText() const { return _error->isHidden() ? QString() : _error->text(); }

void LoginScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) applyColors();
}

void LoginScreen::applyColors() {
  const ThemeColors& c = themeColors();
  // Re-parenting and polishing send several style and palette changes while the screen is built; the
  // logo is drawn from its SVG only when what it shows changed.
  const QString applied = QStringLiteral("%1 %2 %3 %4 %5 %6")
                              .arg(c.primary.name(QColor::HexArgb), c.onPrimary.name(QColor::HexArgb),
                                   c.onSurface.name(QColor::HexArgb), c.error.name(QColor::HexArgb))
                              .arg(devicePixelRatioF())
                              .arg(_busy);
  if (applied == _appliedColors) return;
  _appliedColors = applied;
  if (auto* logo = findChild<QLabel*>(QStringLiteral("loginLogo"))) logo->setPixmap(logoMark(c, devicePixelRatioF()));
  const QColor content = _busy ? withAlpha(c.onSurface, 0.38) : c.onPrimary;
  const QString css = QStringLiteral("color: %1; background: transparent;").arg(cssColor(content));
  _buttonIcon->setStyleSheet(css);
  _buttonText->setStyleSheet(css);
  _spinner->setColor(c.primary);
  _error->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(c.error)));
}

void LoginScreen::setBusy(bool busy) {
  _busy = busy;
  _button->setEnabled(!busy);
  _buttonIcon->setVisible(!busy);
  _spinner->setVisible(busy);
  applyColors();
}

void LoginScreen::startSignIn() {
  if (_busy) return;
  setBusy(true);
  _error->clear();
  _error->hide();
  auto attempt = std::make_shared<Attempt>();
  _attempt = attempt;
  QPointer<LoginScreen> screen(this);
  auto settleWith = [screen, attempt](std::exception_ptr error) {
    if (screen) {
      screen->settle(attempt, error);
    } else if (!attempt->settled && error) {
      attempt->settled = true;
      logLine(QStringLiteral("Sign-in error: ") + describeException(error));
    }
  };
  _wait = appClock().singleShot(kSignInWait, [settleWith] {
    settleWith(std::make_exception_ptr(Error(QStringLiteral("Sign-in timed out after 120 seconds"))));
  });
  std::shared_ptr<AuthRepository> repository;
  try {
    repository = _container->read(authRepositoryProvider);
  } catch (...) {
    settle(attempt, std::current_exception());
    return;
  }
  startDetached(runSignIn(repository, settleWith), QStringLiteral("login"));
}

void LoginScreen::settle(const std::shared_ptr<Attempt>& attempt, std::exception_ptr error) {
  if (attempt->settled) return;
  attempt->settled = true;
  // Cancelled, not destroyed: this may run inside the timer's own callback.
  if (attempt == _attempt && _wait) _wait->cancel();
  if (error) {
    logLine(QStringLiteral("Sign-in error: ") + describeException(error));
    _error->setText(QStringLiteral("Sign-in failed. Please try again."));
    _error->show();
  }
  setBusy(false);
}

}  // namespace pm
