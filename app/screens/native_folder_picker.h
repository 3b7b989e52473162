#pragma once

#include "app/screens/folder_picker.h"

namespace snapvane::screens {

// The platform's own folder dialog (Qt's widget dialog where the platform offers none).
class NativeFolderPicker final : public FolderPicker {
  public:
    std::optional<QString> pickFolder(const QString& title) override;
    std::optional<QString> pickFolderFrom(const QString& title,
                                          const QString& startFolder) override;
};

} // namespace snapvane::screens
