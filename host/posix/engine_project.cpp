/*
 * Works out where the engine's files lie, from one base folder or from separate module and assets
 * folders. The paths are only composed here, with no check that the files exist.
 */
#include "engine_project.h"

#include <filesystem>
#include <system_error>

namespace {

// For example, /opt/app/bin with ../lib/app becomes /opt/app/lib/app.
std::string joined(const std::string& folder, const char* relative) {
    // Normalised, so that a message naming a missing file shows the folder a user would look in.
    return (std::filesystem::path(folder) / relative).lexically_normal().string();
}

} // namespace

EngineProject::EngineProject(const std::string& baseFolder)
    : EngineProject(baseFolder, baseFolder + "/velmora_assets") {}

EngineProject::EngineProject(const std::string& moduleFolder, const std::string& assetsFolder)
    : assetsPath_(assetsFolder), icuDataPath_(moduleFolder + "/icudtl.dat"),
      modulePath_(moduleFolder + "/app.so") {}

EngineProject EngineProject::forProgramFolder(const std::string& programFolder) {
    const std::string sourceBuildData = programFolder + "/data";
    // With an error code the check returns false instead of throwing, so a failed lookup falls
    // through to the installed layout.
    std::error_code error;
    if (std::filesystem::is_directory(sourceBuildData, error))
        return EngineProject(sourceBuildData);
    return EngineProject(joined(programFolder, SNAPVANE_INSTALLED_MODULE_DIR),
                         joined(programFolder, SNAPVANE_INSTALLED_ASSETS_DIR));
}
