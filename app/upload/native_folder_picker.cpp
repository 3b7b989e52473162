/*
 * Shows the folder dialog without a parent window and turns the empty string of a cancelled dialog
 * into nullopt.
 */
#include "native_folder_picker.h"

#include <QFileDialog>

namespace snapvane::upload {

std::optional<QString> NativeFolderPicker::pickFolder(const QString& title) {
    const QString folder =
        QFileDialog::getExistingDirectory(nullptr, title, QString(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

} // namespace snapvane::upload
