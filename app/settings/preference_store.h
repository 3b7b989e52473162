#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <stdexcept>

namespace snapvane::settings {

// A stored value of another kind than the caller asked for (e.g. a text under a boolean key).
class PreferenceTypeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The per-user preference file: one JSON object whose entries carry the prefix "velmora.".
// Read once at first use; every change rewrites the whole file atomically. When the file cannot
// be written the change still holds in memory for the rest of the run.
class PreferenceStore {
  public:
    // The store over the per-user file, created at first use.
    static PreferenceStore& instance();

    // The per-user folder that holds the file: <application data>/<company>/<product>.
    static QString defaultFolder();
    static constexpr const char* fileName = "preferences.json";
    static constexpr const char* entryPrefix = "velmora.";

    explicit PreferenceStore(QString filePath);

    QString filePath() const { return filePath_; }

    std::optional<bool> getBool(const QString& key);
    std::optional<QString> getString(const QString& key);
    bool contains(const QString& key);

    void setBool(const QString& key, bool value);
    void setString(const QString& key, const QString& value);
    void remove(const QString& key);

  private:
    void ensureLoaded();
    void save();

    QString filePath_;
    QJsonObject entries_; // keys with the prefix, as in the file
    bool loaded_ = false;
};

} // namespace snapvane::settings
