#pragma once

#include "app/screens/event_item.h"

#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QtQmlIntegration>

namespace snapvane::screens {

// The event selection screen: the account's events, loaded once when the screen opens.
class SelectEventViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        QQmlListProperty<snapvane::screens::EventItem> events READ eventList NOTIFY eventsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadFailedChanged)

  public:
    explicit SelectEventViewModel(QObject* parent = nullptr);

    const QList<EventItem*>& events() const { return events_; }
    QQmlListProperty<EventItem> eventList();
    bool loading() const { return loading_; }
    bool loadFailed() const { return loadFailed_; }

    Q_INVOKABLE void loadEvents();
    // The tile's second text: a space, the photo count and the photos text (" 12 photos").
    Q_INVOKABLE QString photoCountText(qint64 count) const;
    // Columns and tile width of the grid for a width in logical pixels.
    Q_INVOKABLE int columnsForWidth(double width) const;
    Q_INVOKABLE double tileWidthForWidth(double width) const;

  signals:
    void eventsChanged();
    void loadingChanged();
    void loadFailedChanged();

  private:
    void setLoading(bool loading);
    void setLoadFailed(bool failed);

    QList<EventItem*> events_;
    bool loading_ = false;
    bool loadFailed_ = false;
};

} // namespace snapvane::screens
