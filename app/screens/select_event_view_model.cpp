/*
 * Fetches the account's events and offers them to QML as a list of items this object owns.
 * loadEvents starts a coroutine that awaits the event service, swaps in the new items and then
 * settles the failure and loading flags; a failed load leaves the previous list in place. The text
 * and width helpers work from their arguments alone and can be called at any time.
 */
#include "app/screens/select_event_view_model.h"

#include "app/i18n/localization.h"
#include "app/screens/grid_metrics.h"
#include "app/screens/screens_logging.h"
#include "app/service/event_service.h"

#include <QCoroTask>
#include <QPointer>

namespace snapvane::screens {

SelectEventViewModel::SelectEventViewModel(QObject* parent) : QObject(parent) {}

void SelectEventViewModel::setLoading(bool loading) {
    if (loading_ == loading)
        return;
    loading_ = loading;
    emit loadingChanged();
}

void SelectEventViewModel::setLoadFailed(bool failed) {
    if (loadFailed_ == failed)
        return;
    loadFailed_ = failed;
    emit loadFailedChanged();
}

void SelectEventViewModel::loadEvents() {
    if (loading_)
        return;
    setLoading(true);
    setLoadFailed(false);
    // The view model comes in as a parameter because parameters are copied into the coroutine's
    // frame, while captures would die with the temporary lambda at the first suspension.
    [](QPointer<SelectEventViewModel> self) -> QCoro::Task<> {
        std::vector<service::EventModel> events;
        bool failed = false;
        try {
            events = co_await service::EventService::instance().getEvents();
        } catch (const std::exception& error) {
            qCWarning(lcScreens, "event list: %s", error.what());
            failed = true;
        }
        // The screen may have closed during the await; the QPointer is null then and no member may
        // be touched.
        if (!self)
            co_return;
        if (!failed) {
            QList<EventItem*> items;
            for (service::EventModel& event : events)
                items.append(new EventItem(
                    std::make_shared<const service::EventModel>(std::move(event)), self));
            // The old items are deleted only after eventsChanged, so that bindings have moved to
            // the new list before their objects go.
            const QList<EventItem*> old = self->events_;
            self->events_ = items;
            emit self->eventsChanged();
            qDeleteAll(old);
        }
        self->setLoadFailed(failed);
        self->setLoading(false);
    }(this);
}

QQmlListProperty<EventItem> SelectEventViewModel::eventList() {
    return QQmlListProperty<EventItem>(this, &events_);
}

QString SelectEventViewModel::photoCountText(qint64 count) const {
    const QString photos =
        i18n::Localization::current()
            ? i18n::Localization::current()->translate(QStringLiteral("selectEvent.photos"))
            : QStringLiteral("selectEvent.photos");
    return QStringLiteral(" %1 %2").arg(count).arg(photos);
}

int SelectEventViewModel::columnsForWidth(double width) const {
    return screens::GridMetrics::events(width).columns;
}

double SelectEventViewModel::tileWidthForWidth(double width) const {
    return screens::GridMetrics::events(width).tileWidth;
}

} // namespace snapvane::screens
