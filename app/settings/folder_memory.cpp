#include "folder_memory.h"

#include "preference_store.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace snapvane::settings {

FolderMemory::FolderMemory(PreferenceStore& store) : store_(store) {}

QString FolderMemory::preferenceKey(Purpose purpose) {
    return purpose == Purpose::photos ? QStringLiteral("lastPhotoFolder")
                                      : QStringLiteral("lastQrFolder");
}

QString FolderMemory::startFolder(Purpose purpose) {
    std::optional<QString> last;
    try {
        last = store_.getString(preferenceKey(purpose));
    } catch (const PreferenceTypeError&) {
        // Not a folder path: as good as nothing remembered.
    }
    // A remembered folder that is gone (an unplugged card, a deleted folder) is passed over.
    if (last && !last->isEmpty() && QFileInfo(*last).isDir())
        return *last;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

void FolderMemory::remember(Purpose purpose, const QString& folder) {
    if (!folder.isEmpty())
        store_.setString(preferenceKey(purpose), folder);
}

} // namespace snapvane::settings
