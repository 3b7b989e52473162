#pragma once

#include <QString>

namespace snapvane::settings {

class PreferenceStore;

// Where the folder dialogs open: the folder chosen last for the same purpose, kept in the
// preference file, else the user's Pictures folder (else the home folder), never the working
// folder the program happened to start in.
class FolderMemory {
  public:
    enum class Purpose { photos, qrCode };

    explicit FolderMemory(PreferenceStore& store);

    QString startFolder(Purpose purpose);
    void remember(Purpose purpose, const QString& folder);

    static QString preferenceKey(Purpose purpose);

  private:
    PreferenceStore& store_;
};

} // namespace snapvane::settings
