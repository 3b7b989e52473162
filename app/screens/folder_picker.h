#pragma once

#include <QString>

#include <optional>

namespace snapvane::screens {

// Asks the user for one folder. Holds the UI thread until the dialog is closed, as a modal
// dialog does; nothing when the user cancels.
class FolderPicker {
  public:
    virtual ~FolderPicker() = default;
    virtual std::optional<QString> pickFolder(const QString& title) = 0;
    // The same, opening at startFolder; pickers that show no dialog need not care where.
    virtual std::optional<QString> pickFolderFrom(const QString& title,
                                                  const QString& startFolder) {
        (void)startFolder;
        return pickFolder(title);
    }
};

} // namespace snapvane::screens
