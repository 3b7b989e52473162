/*
 * Builds the record on the heap once, so static destructors can still reach it.
 */
#include "window_class_registration.h"

namespace snapvane::host {

WindowClassRegistration& WindowClassRegistration::Instance() {
    static WindowClassRegistration* record = new WindowClassRegistration();
    return *record;
}

} // namespace snapvane::host
