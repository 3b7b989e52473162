/*
 * Wraps one event record in a QObject for QML and C++ alike. QML reads the title, number and photo
 * count as constant properties, while C++ takes the whole record through event() or shared().
 */
#pragma once

#include "app/service/event_model.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

#include <memory>

namespace snapvane::screens {

// One event as the screens pass it on: the decoded record, shared read-only.
class EventItem : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the event list")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(qint64 eventId READ eventId CONSTANT)
    Q_PROPERTY(qint64 photoCount READ photoCount CONSTANT)

  public:
    // The event must not be null, since the getters dereference it.
    EventItem(std::shared_ptr<const service::EventModel> event, QObject* parent = nullptr);

    const service::EventModel& event() const { return *event_; }
    // Use this rather than event() when the record has to outlive the item.
    std::shared_ptr<const service::EventModel> shared() const { return event_; }

    QString title() const { return QString::fromStdString(event_->EtkinlikBaslik); }
    qint64 eventId() const { return event_->EtkinlikId; }
    qint64 photoCount() const { return event_->YuklenenResimSayisi; }

  private:
    std::shared_ptr<const service::EventModel> event_;
};

} // namespace snapvane::screens
