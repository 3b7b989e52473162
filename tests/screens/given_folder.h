#pragma once

#include "app/screens/folder_picker.h"

#include <QString>

#include <optional>
#include <utility>

// A folder picker that answers every question with the same folder, as a user who always picks
// it would.
class GivenFolder : public snapvane::screens::FolderPicker {
  public:
    explicit GivenFolder(QString folder) : folder_(std::move(folder)) {}
    std::optional<QString> pickFolder(const QString&) override { return folder_; }

  private:
    QString folder_;
};
