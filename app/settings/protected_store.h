#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace snapvane::settings {

class PreferenceStore;

// The system keyring could not be used (no Secret Service, access denied, ...). Nothing is then
// written anywhere in the clear.
class ProtectedStoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Secrets (password, token) in the platform's per-user protected store through QtKeychain:
// Secret Service on Linux, the credential store on Windows, the Keychain on macOS. A plain entry
// of the same key in the preference file is read when the keyring has none, and dropped as soon
// as the value is written or removed here.
class ProtectedStore {
  public:
    static ProtectedStore& instance();

    ProtectedStore(PreferenceStore& preferences, QString serviceName);

    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<> write(QString key, QString value);
    QCoro::Task<> remove(QString key);

  private:
    PreferenceStore& preferences_;
    QString serviceName_;
};

} // namespace snapvane::settings
