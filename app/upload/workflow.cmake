# Upload workflow: folder listing, file names and pace (Qt-free); the upload run, its worker
# steps and texts, and the folder picker.
add_library(snapvane_workflow_core STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/file_name_order.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/photo_listing.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/event_links.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/grid_metrics.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/time_left_estimator.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/grid_paging.cpp)
target_include_directories(snapvane_workflow_core PUBLIC ${PROJECT_SOURCE_DIR})
# ICU for the locale-independent upper-casing of the listing order.
find_package(ICU REQUIRED COMPONENTS uc)
target_link_libraries(snapvane_workflow_core PRIVATE ICU::uc)

add_library(snapvane_upload STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/native_folder_picker.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/run_texts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/thread_priority.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/upload_run.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/work_folder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/worker_steps.cpp)
target_link_libraries(snapvane_upload PUBLIC snapvane_workflow_core snapvane_imaging snapvane_service
                      Qt6::Widgets Qt6::Concurrent QCoro6::Core)
