/*
 * Holds the whole web front end as one constant string, with markup, styles and script together.
 * In the browser load() runs once at start and again on each hashchange: it clears the old photos
 * and count, takes the event number from the fragment, fetches the event's JSON and builds one
 * figure per photo. Browsers don't send the fragment to the server, so the same bytes serve every
 * event and the number reaches the service only through that fetch.
 */
#include "event_page.h"

namespace snapvane::devservice {

// Hands out a reference to one shared string that lives until the program exits, so callers need
// not copy it.
const std::string& EventPage::html() {
    // Built on the first call; C++ makes that initialization safe when several threads arrive
    // together. The HTML delimiter lets quotes, backslashes and parentheses stand unescaped. The
    // data URL is relative to the page: opened at /web/ with id=7 it becomes /web/data/event/7,
    // while a page at /web without the slash would ask for /data/event/7.
    static const std::string page = R"HTML(<!DOCTYPE html>
<html lang="tr">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Snapvane event</title>
<style>
  body { font-family: "DejaVu Sans", sans-serif; margin: 0; background: #f3f4f6; color: #1f2937; }
  header { background: #1e3a8a; color: white; padding: 20px 32px; }
  header h1 { margin: 0; font-size: 26px; overflow-wrap: anywhere; }
  header p { margin: 6px 0 0; font-size: 16px; opacity: 0.85; }
  main { padding: 24px 32px; }
  #photos { display: grid; grid-template-columns: repeat(auto-fill, minmax(180px, 1fr)); gap: 14px; }
  figure { margin: 0; background: white; border-radius: 8px; overflow: hidden;
           box-shadow: 0 1px 3px rgba(0,0,0,0.2); }
  figure img { display: block; width: 100%; height: 135px; object-fit: cover; }
  figcaption { padding: 6px 8px; font-size: 12px; overflow-wrap: anywhere; }
  #message { font-size: 18px; }
</style>
</head>
<body>
<header>
  <h1 id="title">Snapvane</h1>
  <p id="count"></p>
</header>
<main>
  <p id="message">Loading…</p>
  <div id="photos"></div>
</main>
<script>
"use strict";
const route = /^#\/etkinlik\/etkinlikekleguncelle;id=(\d+)$/;

function show(message) {
  document.getElementById("message").textContent = message;
}

async function load() {
  const titleEl = document.getElementById("title");
  const countEl = document.getElementById("count");
  const photosEl = document.getElementById("photos");
  photosEl.replaceChildren();
  countEl.textContent = "";
  const match = route.exec(location.hash);
  if (!match) {
    titleEl.textContent = "Snapvane";
    show("No event chosen: the address must end with #/etkinlik/etkinlikekleguncelle;id=<number>.");
    return;
  }
  try {
    const answer = await fetch(new URL("data/event/" + match[1], location.href));
    if (!answer.ok) {
      titleEl.textContent = "Snapvane";
      show(answer.status === 404 ? "There is no event " + match[1] + "." : "The event could not be loaded.");
      return;
    }
    const event = await answer.json();
    // Titles and names are shown as text only, never parsed as markup.
    titleEl.textContent = event.EtkinlikBaslik;
    document.title = event.EtkinlikBaslik;
    countEl.textContent = event.YuklenenResimSayisi + (event.YuklenenResimSayisi === 1 ? " photo" : " photos");
    countEl.dataset.count = String(event.YuklenenResimSayisi);
    show(event.photos.length === 0 ? "No photos have been uploaded yet." : "");
    for (const photo of event.photos) {
      const figure = document.createElement("figure");
      const img = document.createElement("img");
      img.src = new URL(photo.url, location.href).href;
      img.alt = photo.DosyaAdi;
      img.loading = "eager";
      const caption = document.createElement("figcaption");
      caption.textContent = photo.DosyaAdi;
      figure.append(img, caption);
      photosEl.append(figure);
    }
  } catch (error) {
    show("The event could not be loaded.");
  }
}

window.addEventListener("hashchange", load);
load();
</script>
</body>
</html>
)HTML";
    return page;
}

} // namespace snapvane::devservice
