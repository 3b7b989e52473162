# Fuzz target of the dev service's own input parsers. Included by fuzz/CMakeLists.txt.
find_package(nlohmann_json 3.10 REQUIRED)
add_library(fuzz_devservice_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../devservice/base64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../devservice/fault_plan.cpp)
target_include_directories(fuzz_devservice_core PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(fuzz_devservice_core PUBLIC nlohmann_json::nlohmann_json)
target_compile_options(fuzz_devservice_core PRIVATE -fsanitize=fuzzer-no-link ${SNAPVANE_SANITIZE})
target_link_options(fuzz_devservice_core INTERFACE ${SNAPVANE_SANITIZE})
snapvane_add_fuzzer(devservice_input ${CMAKE_CURRENT_LIST_DIR}/fuzz_devservice_input.cpp
  fuzz_devservice_core)
