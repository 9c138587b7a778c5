#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace pm {

inline constexpr QRgb kErrorRed = 0xFFF44336;

// A full-page error: icon, message and a raised "Retry" button. Emits retry() and runs onRetry.
class AppErrorWidget : public QWidget {
  Q_OBJECT
 public:
  AppErrorWidget(const QString& message, std::function<void()> onRetry, QWidget* parent = nullptr);
  QPushButton* retryButton() const { return _retry; }
 Q_SIGNALS:
  void retry();

 private:
  QPushButton* _retry;
};

// A one-line error inside a section: small icon, message and a "Retry" text button.
class InlineErrorWidget : public QWidget {
  Q_OBJECT
 public:
  InlineErrorWidget(const QString& message, std::function<void()> onRetry, QWidget* parent = nullptr);
  QPushButton* retryButton() const { return _retry; }
 Q_SIGNALS:
  void retry();

 private:
  QPushButton* _retry;
};

}  // namespace pm
