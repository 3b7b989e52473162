/*
 * Fills a store with one demo user, three events and their generated photos. Whether the user
 * exists is the only thing that decides: if so, just the password is checked and events or photos
 * are left as they are. Otherwise the user comes first, since events need its id, and each event
 * comes before its photos for the same reason.
 */
#include "demo_account.h"

#include "demo_photo.h"
#include "password_hash.h"
#include "photo_store.h"
#include "service_options.h"

namespace snapvane::devservice {

void seedDemoAccount(PhotoStore& store, const std::string& password) {
    const std::string email = ServiceOptions::demoUser;
    if (auto user = store.userByEmail(email)) {
        // The password flag wins over whatever an earlier start stored.
        if (!PasswordHash::verify(password, user->passwordHash))
            store.setPasswordHash(user->id, PasswordHash::make(password));
        return;
    }
    const std::int64_t owner =
        store.createUser(email, PasswordHash::make(password), "Deniz", "Yılmaz");

    struct Demo {
        const char* title;
        const char* folder;
        double credit;
        int photos;
    };
    // The last event has no photos, so the store also holds an empty one.
    const Demo demos[] = {
        {"Öğretmenler Günü Şenliği – İzmir Çiğli Ortaokulu", "ogretmenler-gunu-2026", 25.0, 3},
        {"Annual Regional Conference of Independent Event Photographers: Closing Night Gala "
         "with Awards Ceremony, Live Music and Open-Air Dinner at the Old Harbour Warehouse",
         "photographers-gala-2026", 150.5, 2},
        {"Spring Team Day 2026", "spring-team-day-2026", 0.0, 0},
    };
    // Runs on across events, so the five photos get variants 0 to 4, while the file names start
    // again at demo-1.jpg in each event.
    int variant = 0;
    for (const Demo& demo : demos) {
        EventRecord event;
        event.ownerId = owner;
        event.title = demo.title;
        event.startsAt = "2026-06-14T18:30:00";
        event.endsAt = "2026-06-14T23:00:00+03:00";
        event.folder = demo.folder;
        event.credit = demo.credit;
        event.status = 4;
        const std::int64_t id = store.createEvent(event);
        for (int i = 0; i < demo.photos; ++i, ++variant)
            store.addPhoto(id, "demo-" + std::to_string(i + 1) + ".jpg",
                           DemoPhoto::make(480, 320, variant));
    }
}

} // namespace snapvane::devservice
