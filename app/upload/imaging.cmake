# Qt-free photo preparation and QR picture (libjpeg-turbo, libpng, qrcodegen).
add_library(snapvane_imaging STATIC
  ${CMAKE_CURRENT_LIST_DIR}/area_resampler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/byte_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exif_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exif_thumbnail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg_photo_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/photo_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/photo_preparation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_photo_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qr_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qr_picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qr_rasterizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thumbnail_decoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/upload_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/upload_jpeg_encoder.cpp)
# Included by the fuzzing project too, so the root comes from this file's place, not the project.
get_filename_component(SNAPVANE_IMAGING_ROOT ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
target_include_directories(snapvane_imaging PUBLIC ${SNAPVANE_IMAGING_ROOT})
target_link_libraries(snapvane_imaging PUBLIC JPEG::JPEG PNG::PNG PkgConfig::QRCODEGEN)
set_target_properties(snapvane_imaging PROPERTIES AUTOMOC OFF)
# The per-pixel loops are the whole cost of resampling and drawing; let them vectorise.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/area_resampler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qr_rasterizer.cpp
  TARGET_DIRECTORY snapvane_imaging
  PROPERTIES COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")
