/*
 * Builds the engine's paths without touching the disk: base C:\app\data gives C:\app\data\app.so
 * for the module.
 */
#include "engine_project.h"

namespace snapvane::host {

EngineProject::EngineProject(const std::wstring& base_folder)
    : assets_path_(base_folder + L"\\velmora_assets"),
      icu_data_path_(base_folder + L"\\icudtl.dat"), module_path_(base_folder + L"\\app.so") {}

} // namespace snapvane::host
