#pragma once

#include "app/screens/folder_picker.h"

#include <QString>

#include <optional>

namespace snapvane::benchsupport {

// A folder dialog that answers with one folder at once, for screens driven by a benchmark.
class GivenFolder final : public screens::FolderPicker {
  public:
    explicit GivenFolder(QString folder) : folder_(std::move(folder)) {}
    std::optional<QString> pickFolder(const QString&) override { return folder_; }

  private:
    QString folder_;
};

} // namespace snapvane::benchsupport
