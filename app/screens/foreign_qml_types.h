#pragma once

#include "app/i18n/localization.h"
#include "app/session/send_progress.h"
#include "app/session/upload_session.h"
#include "app/thumbnails/thumbnail_order.h"
#include "app/upload/photo_list_model.h"
#include "app/upload/report_rows_model.h"

#include <QObject>
#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

namespace snapvane::screens {

// Types of the libraries below the screens that QML meets: they know no QML themselves, so the
// module declares them here.

// The texts of the shown language (App.i18n; never made in QML).
struct LocalizationForeign {
    Q_GADGET
    QML_FOREIGN(snapvane::i18n::Localization)
    QML_ANONYMOUS
};

// The upload screen's photo list (a property of UploadViewModel); named for its tile states.
struct PhotoListModelForeign {
    Q_GADGET
    QML_FOREIGN(snapvane::upload::PhotoListModel)
    QML_NAMED_ELEMENT(PhotoListModel)
    QML_UNCREATABLE("the upload view model holds the photo list")
};

// The end report's refused and skipped rows, with the photo's name and why.
struct ReportRowsModelForeign {
    Q_GADGET
    QML_FOREIGN(snapvane::upload::ReportRowsModel)
    QML_NAMED_ELEMENT(ReportRowsModel)
    QML_UNCREATABLE("the upload session holds the report's rows")
};

// The upload screen binds to the session's state (UploadViewModel.session) rather than a copy.
struct UploadSessionForeign {
    Q_GADGET
    QML_FOREIGN(snapvane::session::UploadSession)
    QML_NAMED_ELEMENT(UploadSession)
    QML_UNCREATABLE("the upload view model holds the session")
};

struct SendProgressForeign {
    Q_GADGET
    QML_FOREIGN(snapvane::session::SendProgress)
    QML_NAMED_ELEMENT(SendProgress)
    QML_UNCREATABLE("the upload session holds its progress")
};

// The photo grid tells the thumbnail queues which tiles it shows.
struct ThumbnailOrderForeign {
    Q_GADGET
    QML_FOREIGN(snapvane::thumbnails::ThumbnailOrder)
    QML_NAMED_ELEMENT(ThumbnailOrder)
    QML_SINGLETON

  public:
    static thumbnails::ThumbnailOrder* create(QQmlEngine* engine, QJSEngine* js) {
        return thumbnails::ThumbnailOrder::create(engine, js);
    }
};

} // namespace snapvane::screens
