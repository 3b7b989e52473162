# The Qt-free sources of the records layer, shared by the app build and the standalone fuzz build.
set(SNAPVANE_RECORDS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/date_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utf8_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strict_json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/response_body.cpp
  ${CMAKE_CURRENT_LIST_DIR}/login_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/permission_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/user_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_list_response.cpp
  ${CMAKE_CURRENT_LIST_DIR}/photo_upload_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/photo_upload_response.cpp)
