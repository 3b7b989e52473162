/*
 * Holds the preferences as one JSON object in memory and mirrors it to a file. Each read or change
 * of an entry calls ensureLoaded() first, so the file is parsed at the first access and not at
 * construction. Setters and remove() update entries_ and then call save(), which writes the whole
 * object. A failed save is logged but not reported to the caller.
 */
#include "preference_store.h"

#include "settings_logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace snapvane::settings {

namespace {

// Callers pass bare keys: "lastQrFolder" is stored as "velmora.lastQrFolder". Lookups and changes
// must both go through here, or they would miss each other's entries.
QString prefixed(const QString& key) {
    return QLatin1String(PreferenceStore::entryPrefix) + key;
}

// Supplies the word for type error messages. The getters return before calling this for null and
// undefined values, so they do not reach the default case.
const char* kindName(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return "boolean";
    case QJsonValue::String:
        return "text";
    case QJsonValue::Double:
        return "number";
    case QJsonValue::Array:
        return "list";
    case QJsonValue::Object:
        return "object";
    default:
        return "null";
    }
}

} // namespace

PreferenceStore& PreferenceStore::instance() {
    static PreferenceStore store(QDir(defaultFolder()).filePath(QLatin1String(fileName)));
    return store;
}

QString PreferenceStore::defaultFolder() {
    // Company and product of the host's version block; fixed here so that every process of the
    // product (app, command line) shares the same file whatever its own application name is.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("/Snapvane/snapvane");
}

// Does no file access. An empty path gives a store that lives in memory alone, since
// ensureLoaded() and save() both stop on it.
PreferenceStore::PreferenceStore(QString filePath) : filePath_(std::move(filePath)) {}

void PreferenceStore::ensureLoaded() {
    if (loaded_)
        return;
    // Set ahead of the early returns, so a missing or damaged file is not tried again at each
    // access and a later load cannot replace changes made in memory.
    loaded_ = true;
    if (filePath_.isEmpty())
        return;
    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly))
        return; // missing file: empty store
    const QByteArray content = file.readAll();
    file.close();
    // A blank file counts as an empty store; fromJson() would report an error for it and it would
    // be set aside as damaged.
    if (content.trimmed().isEmpty())
        return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    // Valid JSON with another root, such as [1], is treated as damaged too, because entries can
    // only come from an object.
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        entries_ = document.object();
        return;
    }
    // A damaged file is kept beside the new one instead of being overwritten by the next change.
    const QString keptAs =
        filePath_ + QStringLiteral(".damaged-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // QFile::rename() does not overwrite an existing file, so a copy kept earlier survives. With
    // either outcome entries_ stays empty.
    if (QFile::rename(filePath_, keptAs))
        qCWarning(lcSettings, "preferences: %s is damaged; kept as %s, starting empty",
                  qUtf8Printable(filePath_), qUtf8Printable(keptAs));
    else
        qCWarning(lcSettings, "preferences: %s is damaged; starting empty",
                  qUtf8Printable(filePath_));
}

// Absent and null entries both give nullopt, which leaves the default to the caller. Nothing is
// converted: a stored 1 throws with "holds a number, not a boolean".
std::optional<bool> PreferenceStore::getBool(const QString& key) {
    ensureLoaded();
    const QJsonValue value = entries_.value(prefixed(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isBool())
        throw PreferenceTypeError(QStringLiteral("preference \"%1\" holds a %2, not a boolean")
                                      .arg(key, QLatin1String(kindName(value)))
                                      .toStdString());
    return value.toBool();
}

std::optional<QString> PreferenceStore::getString(const QString& key) {
    ensureLoaded();
    const QJsonValue value = entries_.value(prefixed(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw PreferenceTypeError(QStringLiteral("preference \"%1\" holds a %2, not a text")
                                      .arg(key, QLatin1String(kindName(value)))
                                      .toStdString());
    return value.toString();
}

// Looks at the key alone, so an entry holding null or another kind counts as present where a
// getter would give nullopt or throw. ProtectedStore can thus find a leftover entry whatever it
// holds.
bool PreferenceStore::contains(const QString& key) {
    ensureLoaded();
    return entries_.contains(prefixed(key));
}

void PreferenceStore::setBool(const QString& key, bool value) {
    ensureLoaded();
    entries_.insert(prefixed(key), value);
    save();
}

void PreferenceStore::setString(const QString& key, const QString& value) {
    ensureLoaded();
    entries_.insert(prefixed(key), value);
    save();
}

// Rewrites the file even when the key was absent; the contains() check in ProtectedStore spares
// that write.
void PreferenceStore::remove(const QString& key) {
    ensureLoaded();
    entries_.remove(prefixed(key));
    save();
}

void PreferenceStore::save() {
    if (filePath_.isEmpty()) {
        qCWarning(lcSettings,
                  "preferences: no data folder; the change lasts until the program ends");
        return;
    }
    const QFileInfo info(filePath_);
    if (!QDir().mkpath(info.absolutePath())) {
        qCWarning(lcSettings,
                  "preferences: cannot create %s; the change lasts until the program ends",
                  qUtf8Printable(info.absolutePath()));
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so an
    // interrupted write leaves the old file whole.
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcSettings, "preferences: cannot write %s: %s", qUtf8Printable(filePath_),
                  qUtf8Printable(file.errorString()));
        return;
    }
    // A write error is remembered by QSaveFile and makes commit() return false, so the check below
    // covers this call too.
    file.write(QJsonDocument(entries_).toJson(QJsonDocument::Compact));
    if (!file.commit())
        qCWarning(lcSettings, "preferences: cannot write %s: %s", qUtf8Printable(filePath_),
                  qUtf8Printable(file.errorString()));
}

} // namespace snapvane::settings
