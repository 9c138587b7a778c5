#pragma once

#include "features/settings/application/data_export_service.h"

namespace pm {

// The desktop's save dialog, modal over the active window.
class ExportFileDialog : public ExportFileChooser {
 public:
  Task<std::optional<QString>> choose(QString startDirectory, QString suggestedName) override;
};

}  // namespace pm
