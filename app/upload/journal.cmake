# The upload journal (Qt-free: SQLite and OpenSSL's SHA-256), reachable by tests and fuzzers alone.
add_library(snapvane_journal STATIC
  ${CMAKE_CURRENT_LIST_DIR}/content_digest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/photo_fingerprint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/upload_journal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uploaded_photos.cpp)
get_filename_component(SNAPVANE_JOURNAL_ROOT ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
target_include_directories(snapvane_journal PUBLIC ${SNAPVANE_JOURNAL_ROOT})
target_link_libraries(snapvane_journal PUBLIC SQLite::SQLite3 OpenSSL::Crypto)
set_target_properties(snapvane_journal PROPERTIES AUTOMOC OFF)
