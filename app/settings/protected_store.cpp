/*
 * Reads, writes and deletes secrets through keyring jobs that coroutines wait for. Each operation
 * creates a job, awaits it in run() and then inspects its error; a real failure goes to fail(),
 * which logs and throws. The preference file is only a second source for reading, and secrets are
 * not written to it here.
 */
#include "protected_store.h"

#include "preference_store.h"
#include "settings_logging.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace snapvane::settings {

namespace {

[[noreturn]] void fail(const char* operation, const QString& key, const QKeychain::Job& job) {
    const QString message = QStringLiteral("protected store: cannot %1 \"%2\": %3")
                                .arg(QLatin1String(operation), key, job.errorString());
    qCWarning(lcSettings, "%s", qUtf8Printable(message));
    throw ProtectedStoreError(message.toStdString());
}

template <typename Job> QCoro::Task<> run(Job& job) {
    // The caller's unique_ptr owns the job and its error is read after it finishes; by default
    // QtKeychain would delete the job itself.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

} // namespace

ProtectedStore& ProtectedStore::instance() {
    static ProtectedStore store(PreferenceStore::instance(), QStringLiteral("snapvane"));
    return store;
}

ProtectedStore::ProtectedStore(PreferenceStore& preferences, QString serviceName)
    : preferences_(preferences), serviceName_(std::move(serviceName)) {}

QCoro::Task<std::optional<QString>> ProtectedStore::read(QString key) {
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(serviceName_);
    job->setKey(key);
    co_await run(*job);
    if (job->error() == QKeychain::NoError)
        co_return job->textData();
    // Only a missing entry falls through to the preference file, so an unusable keyring is not
    // mistaken for an absent secret.
    if (job->error() != QKeychain::EntryNotFound)
        fail("read", key, *job);
    co_return preferences_.getString(key);
}

QCoro::Task<> ProtectedStore::write(QString key, QString value) {
    auto job = std::make_unique<QKeychain::WritePasswordJob>(serviceName_);
    job->setKey(key);
    job->setTextData(value);
    co_await run(*job);
    if (job->error() != QKeychain::NoError)
        fail("write", key, *job);
    // Reached only once the keyring has accepted the value, so a failed write leaves the plain
    // entry readable.
    if (preferences_.contains(key))
        preferences_.remove(key);
}

QCoro::Task<> ProtectedStore::remove(QString key) {
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(serviceName_);
    job->setKey(key);
    co_await run(*job);
    // A missing keyring entry is no failure here: the plain entry must still go, or read() would
    // return it again.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail("remove", key, *job);
    if (preferences_.contains(key))
        preferences_.remove(key);
}

} // namespace snapvane::settings
