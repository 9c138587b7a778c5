#pragma once

#include "core/services/update_check.h"
#include "core/widgets/provider_watcher.h"

#include <QUrl>

#include <functional>

class QLabel;

namespace pm {

// Offers a newer build: "Download" opens its address, "Dismiss" hides it until a higher build is
// announced. Shows nothing without an update (loading and failure count as none).
class UpdateBanner : public ConsumerWidget {
  Q_OBJECT

 public:
  explicit UpdateBanner(QWidget* parent = nullptr, ProviderContainer* container = nullptr);

  // How "Download" opens an address; false when the platform could not. Tests replace it.
  using UrlOpener = std::function<bool(const QUrl&)>;
  static void setUrlOpener(UrlOpener opener);

  // The shown update, or none while hidden.
  const std::optional<UpdateInfo>& shownUpdate() const { return _shown; }

 protected:
  void build(WidgetRef& ref) override;

 private:
  void download();
  void dismiss();

  std::optional<UpdateInfo> _shown;
  QWidget* _panel = nullptr;
  QLabel* _text = nullptr;
};

}  // namespace pm
