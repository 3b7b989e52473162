#include "app/shell/app_main.h"

#include "app/i18n/localization.h"
#include "app/settings/preference_store.h"
#include "app/shell/app_root.h"
#include "app/shell/shell_logging.h"

#include "snapvane/engine_binding.h"
#include "snapvane/method_channel.h"

#include <QCoroTask>
#include <QLocale>
#include <QVariantList>

#include <exception>

namespace snapvane::shell {

namespace {

QCoro::Task<> startUp() {
    engine::EngineBinding& binding = engine::EngineBinding::ensureInitialized();

    std::unique_ptr<i18n::Localization> localization = co_await i18n::Localization::initialize(
        settings::PreferenceStore::instance(),
        QLocale::system().name().section(QLatin1Char('_'), 0, 0));

    // Sent without waiting: the window may take its minimum size and title after the first frame.
    static engine::MethodChannel windowSize(binding.messenger(),
                                            QStringLiteral("velmora/windowsize"));
    windowSize.invokeMethod(QStringLiteral("setWindowMinimumSize"), QVariantList{800.0, 600.0});
    windowSize.invokeMethod(QStringLiteral("setWindowTitle"), QStringLiteral("Snapvane"));

    AppRoot::show(binding, std::move(localization));
}

} // namespace

void main() {
    // Fire and forget: nothing awaits the module's entry, failures end in a diagnostic line.
    []() -> QCoro::Task<> {
        try {
            co_await startUp();
        } catch (const std::exception& error) {
            qCCritical(lcShell, "start-up failed: %s", error.what());
        }
    }();
}

} // namespace snapvane::shell
