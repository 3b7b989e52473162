/*
 * Posts the credentials, decodes the answer into a UserModel and, for an accepted login, saves the
 * token and then the account. Both saves are awaited before the user is returned.
 */
#include "app/service/login_service.h"

#include "app/service/network_manager.h"
#include "app/service/response_body.h"
#include "app/service/type_error.h"
#include "app/settings/cache_manager.h"

namespace snapvane::service {

LoginService& LoginService::instance() {
    static LoginService service(NetworkManager::instance(), settings::CacheManager::instance());
    return service;
}

LoginService::LoginService(NetworkManager& network, settings::CacheManager& cache)
    : network_(network), cache_(cache) {}

QCoro::Task<UserModel> LoginService::login(LoginRequest request) {
    // With the replace handler, invalid UTF-8 in a typed field becomes U+FFFD; the default handler
    // would throw here.
    const std::string body = request.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
    const HttpResponse response =
        co_await network_.post(QString::fromLatin1(path), QByteArray::fromStdString(body));
    UserModel user = UserModel::fromJson(decodeJsonBody(response.body));
    // Without a Token nothing is saved, even if BasariDurumu is true.
    if (user.Token) {
        if (!user.BasariDurumu)
            throw TypeError("UserModel: \"Token\" is present but \"BasariDurumu\" is missing");
        if (*user.BasariDurumu) {
            co_await cache_.saveToken(QString::fromStdString(*user.Token));
            // Whose uploads the journal records from now on.
            co_await cache_.saveAccount(QString::fromStdString(request.eposta));
        }
    }
    co_return user;
}

} // namespace snapvane::service
