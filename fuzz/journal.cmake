# Fuzz target of the upload journal's handling of whatever file it finds. Included by
# fuzz/CMakeLists.txt.
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../app/journal journal)
snapvane_fuzz_instrument(snapvane_journal)
target_link_options(snapvane_journal INTERFACE ${SNAPVANE_SANITIZE})
snapvane_add_fuzzer(journal_file ${CMAKE_CURRENT_LIST_DIR}/journal_file_fuzzer.cpp snapvane_journal)
