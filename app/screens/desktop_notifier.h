#pragma once

#include <QString>

namespace snapvane::screens {

// Tells the desktop's notification service about something the user did not watch happen.
// Sent without waiting for an answer: a desktop without the service shows nothing and the app
// carries on as if it had not asked.
class DesktopNotifier {
  public:
    void notify(const QString& summary, const QString& body) const;
};

} // namespace snapvane::screens
