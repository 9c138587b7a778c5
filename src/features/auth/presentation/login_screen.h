#pragma once

#include "core/async/clock.h"

#include <QString>
#include <QWidget>

#include <exception>
#include <memory>

class QLabel;
class QPushButton;

namespace pm {

class ProviderContainer;
class BusySpinner;

// The screen shown while signed out. It never navigates: once a user is signed in the router leaves it.
class LoginScreen : public QWidget {
  Q_OBJECT
 public:
  // How long the screen waits for a sign-in; the flow itself goes on past it.
  static constexpr Millis kSignInWait{120'000};
  static constexpr int kButtonHeight = 52;

  explicit LoginScreen(ProviderContainer* container = nullptr, QWidget* parent = nullptr);
  ~LoginScreen() override;

  bool isBusy() const { return _busy; }
  // The error line's text; empty when none is shown.
  QString errorText() const;
  QPushButton* signInButton() const { return _button; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  struct Attempt;

  void startSignIn();
  void settle(const std::shared_ptr<Attempt>& attempt, std::exception_ptr error);
  void setBusy(bool busy);
  void applyColors();

  ProviderContainer* _container;
  QPushButton* _button;
  QLabel* _buttonIcon;
  BusySpinner* _spinner;
  QLabel* _buttonText;
  QLabel* _error;
  bool _busy = false;
  QString _appliedColors;  // what applyColors last applied: palette and style changes repeat it
  std::shared_ptr<Attempt> _attempt;
  std::unique_ptr<Timer> _wait;
};

}  // namespace pm
