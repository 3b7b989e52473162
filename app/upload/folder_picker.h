#pragma once

#include <QString>

#include <optional>

namespace snapvane::upload {

// Asks the user for one folder. Holds the UI thread until the dialog is closed, as a modal
// dialog does; nothing when the user cancels.
class FolderPicker {
  public:
    virtual ~FolderPicker() = default;
    virtual std::optional<QString> pickFolder(const QString& title) = 0;
};

} // namespace snapvane::upload
