#pragma once

#include <string>
#include <vector>

// Where the engine finds its assets, ICU data and the application module, and which entry
// arguments the module receives.
class EngineProject {
  public:
    // The source build's layout: app.so, icudtl.dat and velmora_assets/ in one base folder.
    explicit EngineProject(const std::string& baseFolder);
    // An installed layout: the module and ICU data in one folder, the assets in another.
    EngineProject(const std::string& moduleFolder, const std::string& assetsFolder);

    // The project of the program in `programFolder`: its data/ folder when there is one (the
    // source build), else the folders of the installed layout relative to it.
    static EngineProject forProgramFolder(const std::string& programFolder);

    const std::string& assetsPath() const { return assetsPath_; }
    const std::string& icuDataPath() const { return icuDataPath_; }
    const std::string& modulePath() const { return modulePath_; }
    const std::vector<std::string>& entryArguments() const { return entryArguments_; }
    void setEntryArguments(std::vector<std::string> arguments) {
        entryArguments_ = std::move(arguments);
    }

  private:
    std::string assetsPath_;
    std::string icuDataPath_;
    std::string modulePath_;
    std::vector<std::string> entryArguments_;
};
