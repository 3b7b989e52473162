#pragma once

#include "app/service/login_request.h"
#include "app/service/user_model.h"

#include <QCoroTask>
#include <QString>

namespace snapvane::settings {
class CacheManager;
}

namespace snapvane::service {

class NetworkManager;

// Checks a user name and password with the service and keeps the token of an accepted login.
class LoginService {
  public:
    static constexpr const char* path = "kullanici/login";

    // The process-wide instance over NetworkManager::instance() and CacheManager::instance().
    static LoginService& instance();

    LoginService(NetworkManager& network, settings::CacheManager& cache);

    // Completes with the decoded answer whatever it says: judging it is the caller's task. Stores
    // the token only when "BasariDurumu" is true; a "Token" without "BasariDurumu" is a TypeError.
    QCoro::Task<UserModel> login(LoginRequest request);

  private:
    NetworkManager& network_;
    settings::CacheManager& cache_;
};

} // namespace snapvane::service
