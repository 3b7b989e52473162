# Fuzz targets of the service records: answer bodies through the strict decoders, and ISO 8601
# date-time texts. Included by fuzz/CMakeLists.txt (standalone clang build).
find_package(nlohmann_json 3.10 REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/../app/service/records_sources.cmake)

if(NOT DEFINED SNAPVANE_SANITIZE)
  set(SNAPVANE_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer -g)
endif()

add_library(fuzz_records_core STATIC ${SNAPVANE_RECORDS_SOURCES})
target_compile_features(fuzz_records_core PUBLIC cxx_std_20)
target_include_directories(fuzz_records_core PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(fuzz_records_core PUBLIC nlohmann_json::nlohmann_json)
target_compile_options(fuzz_records_core PRIVATE -fsanitize=fuzzer-no-link ${SNAPVANE_SANITIZE})

foreach(name service_records iso8601)
  add_executable(fuzz_${name} ${CMAKE_CURRENT_LIST_DIR}/fuzz_${name}.cpp)
  target_link_libraries(fuzz_${name} PRIVATE fuzz_records_core)
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${SNAPVANE_SANITIZE})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${SNAPVANE_SANITIZE})
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endforeach()
