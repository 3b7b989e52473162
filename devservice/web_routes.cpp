/*
 * Serves the browser side of the service: a static page, event details as JSON and the photo
 * files. The page is the same for every event; the JSON route supplies an event's data together
 * with relative links that lead to the photo route. Handlers read from the shared store and change
 * nothing in it.
 */
#include "event_page.h"
#include "route_support.h"
#include "routes.h"
#include "service_state.h"

#include <httplib.h>

#include <fstream>
#include <sstream>

namespace snapvane::devservice {

void registerWebRoutes(httplib::Server& s, ServiceState& state) {
    // No token: the page is public, like an event's guest page.
    s.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/web/"); });
    // The trailing slash matters for relative links: from /web/, "photo/7" resolves to
    // /web/photo/7, but from /web it would become /photo/7.
    s.Get("/web",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/web/"); });
    s.Get("/web/", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(EventPage::html(), "text/html; charset=utf-8");
    });
    // At most 18 digits are matched, so the largest number, 999999999999999999, fits in 64 bits
    // and std::stoll() cannot overflow.
    s.Get(R"(/web/data/event/(\d{1,18}))",
          [&state](const httplib::Request& req, httplib::Response& res) {
              const auto event = state.store.event(std::stoll(req.matches[1].str()));
              if (!event) {
                  sendJson(res, 404, {{"Mesaj", "There is no such event."}});
                  return;
              }
              nlohmann::json photos = nlohmann::json::array();
              // The list comes from a second store call after the event was read, so an upload in
              // between can make it differ from the count sent below.
              for (const auto& photo : state.store.photosOf(event->id))
                  photos.push_back({{"KayitNo", photo.id},
                                    {"DosyaAdi", photo.originalName},
                                    {"url", "photo/" + std::to_string(photo.id)}});
              res.set_header("Cache-Control", "no-store");
              sendJson(res, 200,
                       {{"EtkinlikId", event->id},
                        {"EtkinlikBaslik", event->title},
                        {"YuklenenResimSayisi", event->photoCount},
                        {"photos", photos}});
          });
    s.Get(R"(/web/photo/(\d{1,18}))",
          [&state](const httplib::Request& req, httplib::Response& res) {
              const auto photo = state.store.photo(std::stoll(req.matches[1].str()));
              std::ifstream in;
              if (photo)
                  in.open(photo->path, std::ios::binary);
              if (!in) {
                  res.status = 404;
                  return;
              }
              // The whole file is held in memory before sending, and the type is image/jpeg
              // whatever the original name says.
              std::ostringstream bytes;
              bytes << in.rdbuf();
              res.set_content(bytes.str(), "image/jpeg");
          });
}

} // namespace snapvane::devservice
