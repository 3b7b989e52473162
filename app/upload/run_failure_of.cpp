/*
 * Translates a caught exception into what the user is told (failureOf) and into the raw text for
 * the log (whatOf). Both rethrow the stored exception to sort it by type, so the pointer must not
 * be null.
 */
#include "app/upload/run_failure_of.h"

#include "app/service/request_error.h"
#include "app/service/service_error.h"
#include "app/upload/worker_steps.h"

#include <filesystem>
#include <system_error>

namespace snapvane::upload {

RunFailure failureOf(RunFailure::Step step, const QString& path, std::exception_ptr error) {
    RunFailure failure{step, path, {}};
    try {
        // filesystem_error derives from system_error, so its handler has to come first.
        std::rethrow_exception(error);
    } catch (const std::filesystem::filesystem_error& e) {
        // Without a path in the error, the caller's stays.
        if (!e.path1().empty())
            failure.path = fromPath(e.path1());
        // The code's message alone, because what() can repeat the path.
        failure.reason = QString::fromStdString(e.code().message());
    } catch (const std::system_error& e) {
        failure.reason = QString::fromStdString(e.code().message());
        // Only this handler turns preparing into reading; the other steps keep their name.
        if (step == RunFailure::Step::preparing)
            failure.step = RunFailure::Step::reading;
    } catch (const service::RequestError& e) {
        failure.reason = e.message();
        // Doubt about arrival exists only for the sending step: a request error elsewhere leaves
        // this false.
        failure.mayHaveArrived = step == RunFailure::Step::sending && !e.neverLeft();
    } catch (const service::ServiceError&) {
        // The decoder's own wording goes to the diagnostic line, not to the user.
        failure.step = RunFailure::Step::answer;
    } catch (const std::exception& e) {
        failure.reason = QString::fromUtf8(e.what());
    } catch (...) {
    }
    // An exception not derived from std::exception ends here with an empty reason.
    return failure;
}

QString whatOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace snapvane::upload
