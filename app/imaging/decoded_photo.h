#pragma once

#include "app/imaging/exif_data.h"
#include "app/imaging/upload_geometry.h"
#include "app/imaging/upload_image.h"

namespace snapvane::imaging {

// A decoded photo. Decoding already turns and resamples it while the rows stream in, so the
// image here is upright and at the upload size; the EXIF data is kept as read from the file.
struct DecodedPhoto {
    UploadGeometry geometry;
    ExifData exif;
    UploadImage image; // exifBlocks left empty; resizeForUpload decides which travel on
};

} // namespace snapvane::imaging
