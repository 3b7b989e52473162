# Keep watching a folder: the Qt-free arrival rules and retry pauses, and the folder watcher.
add_library(snapvane_watch_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/arrival_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arrival_tracker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/retry_backoff.cpp)
target_link_libraries(snapvane_watch_core PUBLIC snapvane_workflow_core snapvane_imaging)
set_target_properties(snapvane_watch_core PROPERTIES AUTOMOC OFF)

target_sources(snapvane_upload PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/folder_watcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watch_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watch_steps.cpp)
target_link_libraries(snapvane_upload PUBLIC snapvane_watch_core)
