#include "engine_project.h"

EngineProject::EngineProject(const std::string& baseFolder)
    : assetsPath_(baseFolder + "/velmora_assets"), icuDataPath_(baseFolder + "/icudtl.dat"),
      modulePath_(baseFolder + "/app.so") {}
