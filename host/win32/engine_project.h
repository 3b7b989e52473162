#pragma once

#include <string>
#include <vector>

namespace snapvane::host {

// Where the UI engine finds its assets, ICU data and the application module, and the arguments
// the module's entry receives.
class EngineProject {
  public:
    // The three paths are the base folder plus a fixed tail, joined as plain text.
    explicit EngineProject(const std::wstring& base_folder);

    const std::wstring& assets_path() const { return assets_path_; }
    const std::wstring& icu_data_path() const { return icu_data_path_; }
    const std::wstring& module_path() const { return module_path_; }

    const std::vector<std::string>& entrypoint_arguments() const { return entrypoint_arguments_; }
    void set_entrypoint_arguments(std::vector<std::string> arguments) {
        entrypoint_arguments_ = std::move(arguments);
    }

  private:
    std::wstring assets_path_;
    std::wstring icu_data_path_;
    std::wstring module_path_;
    std::vector<std::string> entrypoint_arguments_;
};

} // namespace snapvane::host
