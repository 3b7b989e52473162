#pragma once

#include <string>
#include <vector>

// Where the engine finds its assets, ICU data and the application module, and which entry
// arguments the module receives. The three paths are the base folder joined by plain text.
class EngineProject {
  public:
    explicit EngineProject(const std::string& baseFolder);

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
