/*
 * Shows Qt's modal directory dialog and turns its empty result into nullopt.
 */
#include "app/screens/native_folder_picker.h"

#include <QFileDialog>

namespace snapvane::screens {

std::optional<QString> NativeFolderPicker::pickFolder(const QString& title) {
    // An empty start folder leaves the opening place to Qt.
    return pickFolderFrom(title, QString());
}

std::optional<QString> NativeFolderPicker::pickFolderFrom(const QString& title,
                                                          const QString& startFolder) {
    const QString folder =
        QFileDialog::getExistingDirectory(nullptr, title, startFolder, QFileDialog::ShowDirsOnly);
    // getExistingDirectory returns an empty string when the user cancels, so an empty path never
    // reaches the caller.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

} // namespace snapvane::screens
