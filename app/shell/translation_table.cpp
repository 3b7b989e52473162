/*
 * Holds the interface texts built into the program and hands them out one language at a time. The
 * texts form a JSON tree of language, group and text key, so "tr", "login", "password" leads to
 * "Şifre". loadLanguageTexts() looks up the language in the shared table and returns its whole
 * subtree, leaving the choice of a substitute language to its caller.
 */
#include "translation_table.h"

namespace snapvane::shell {

// Built at the first call and kept until the program ends, so the returned reference stays valid;
// C++ makes this initialization happen once even with several threads.
const nlohmann::json& translationTable() {
    // nlohmann::json turns a braced list into an object only if each element is a pair that starts
    // with a string; one entry with a third element would make its whole group an array. Both
    // languages carry the same keys, and nothing here checks that, so a new text belongs in both.
    // "photos" exists in two groups, each with its own entry to change. The strings must stay
    // UTF-8, the encoding the library expects.
    static const nlohmann::json table = {
        {"en",
         {{"selectEvent",
           {{"selectEvent", "Select event"},
            {"photos", "photos"},
            {"eventsFailed", "The events could not be loaded."},
            {"retry", "Retry"}}},
          {"uploadView",
           {{"emptyStateText", "Select a directory of photos to continue"},
            {"changeEventButtonText", "Change Event"},
            {"photos", "photos"},
            {"cancel", "Cancel"},
            {"upload", "Upload"},
            {"clear", "Clear"},
            {"uploading", "Uploading"},
            {"selectFile", "Select File"},
            {"qrPath", "Select the path to save QR code"},
            {"uploadsLeft", "left"},
            {"openEventPage", "Open event page."},
            {"selectFolder", "Select folder."},
            {"generateQr", "Save event QR code."},
            {"logout", "Logout"},
            // Reports of the upload run and the QR export.
            {"uploadFailed", "Upload stopped at"},
            {"refusedPhotos", "Not accepted by the service:"},
            {"skippedPhotos", "Skipped, not a photo:"},
            {"allUploaded", "All photos were uploaded."},
            {"qrNotReady", "The QR code is not available for this event."},
            {"qrSaved", "QR code saved:"},
            {"qrSaveFailed", "The QR code could not be saved:"},
            // Thumbnail grid.
            {"notAPhoto", "Not a photo"}}},
          {"login",
           {{"login", "Login"},
            {"rememberMe", "Remember Me"},
            {"username", "Username"},
            {"password", "Password"},
            {"wrongCredentials", "Wrong Credentials"},
            {"networkError",
             "The service could not be reached. Check the connection and try again."}}}}},
        {"tr",
         {{"selectEvent",
           {{"selectEvent", "Etkinlik seçin"},
            {"photos", "fotoğraf"},
            {"eventsFailed", "Etkinlikler yüklenemedi."},
            {"retry", "Tekrar dene"}}},
          {"uploadView",
           {{"emptyStateText", "Devam etmek için fotoğrafların bulunduğu klasörü seçin"},
            {"changeEventButtonText", "Etkinlik Değiştir"},
            {"photos", "fotoğraf"},
            {"cancel", "İptal"},
            {"upload", "Yükle"},
            {"clear", "Temizle"},
            {"uploading", "Yükleniyor"},
            {"selectFile", "Dosya Seçiniz"},
            {"qrPath", "QR Kodu kaydetmek için bir klasör seçin"},
            {"uploadsLeft", "kalan"},
            {"openEventPage", "Etkinlik sayfasını açın."},
            {"selectFolder", "Klasör seç."},
            {"generateQr", "Etkinlik karekodunu kaydet."},
            {"logout", "Çıkış yap."},
            {"uploadFailed", "Yükleme şu fotoğrafta durdu:"},
            {"refusedPhotos", "Servis tarafından kabul edilmeyenler:"},
            {"skippedPhotos", "Fotoğraf olmadığı için atlananlar:"},
            {"allUploaded", "Tüm fotoğraflar yüklendi."},
            {"qrNotReady", "Bu etkinlik için karekod oluşturulamadı."},
            {"qrSaved", "Karekod kaydedildi:"},
            {"qrSaveFailed", "Karekod kaydedilemedi:"},
            {"notAPhoto", "Fotoğraf değil"}}},
          {"login",
           {{"login", "Giriş Yap"},
            {"rememberMe", "Beni Hatırla"},
            {"username", "E-mail"},
            {"password", "Şifre"},
            {"wrongCredentials", "Hatalı Giriş"},
            {"networkError", "Servise ulaşılamadı. Bağlantıyı kontrol edip tekrar deneyin."}}}}},
    };
    return table;
}

// The tag must match a top-level key exactly: "tr" is found, while "TR" and "tr_TR" give nullopt,
// as no case folding or shortening to the language part takes place.
std::optional<nlohmann::json> loadLanguageTexts(const std::string& tag) {
    const nlohmann::json& table = translationTable();
    const auto found = table.find(tag);
    if (found == table.end())
        return std::nullopt;
    // The subtree is copied into the result, so a caller may change it without touching the shared
    // table.
    return *found;
}

} // namespace snapvane::shell
