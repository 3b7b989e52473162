// Each library logs in a category of its own, "snapvane.<folder>": its warnings show by default,
// its info and debug lines only once QT_LOGGING_RULES asks for them, and a rule for one category
// leaves the others as they were.
#include "app/i18n/i18n_logging.h"
#include "app/journal/journal_logging.h"
#include "app/power/power_logging.h"
#include "app/screens/screens_logging.h"
#include "app/service/service_logging.h"
#include "app/session/session_logging.h"
#include "app/settings/settings_logging.h"
#include "app/shell/shell_logging.h"
#include "app/upload/upload_logging.h"
#include "app/watch/watch_logging.h"

#include <QLoggingCategory>
#include <QTest>

#include <array>

namespace {

using Category = const QLoggingCategory& (*)();

// The folder text serves three ends: the test row's name, the tail of the expected category name,
// and the message when an isolation check fails. The function pointer hands out the category
// itself, so each check asks the live object.
struct Library {
    const char* folder;
    Category category;
};

// The array size is deduced, so an entry added here gets a test row of its own and joins the
// isolation check of every other row.
const std::array libraries{
    Library{"settings", snapvane::settings::lcSettings},
    Library{"i18n", snapvane::i18n::lcI18n},
    Library{"power", snapvane::power::lcPower},
    Library{"service", snapvane::service::lcService},
    Library{"journal", snapvane::journal::lcJournal},
    Library{"upload", snapvane::upload::lcUpload},
    Library{"watch", snapvane::watch::lcWatch},
    Library{"session", snapvane::session::lcSession},
    Library{"screens", snapvane::screens::lcScreens},
    Library{"shell", snapvane::shell::lcShell},
};

} // namespace

class TestLoggingCategories : public QObject {
    Q_OBJECT
  private slots:
    // Filter rules belong to the whole process and outlive a row. Without this reset after each
    // one, the next row would not find the default levels it checks first.
    void cleanup() { QLoggingCategory::setFilterRules(QString()); }
    void category_data();
    void category();
};

void TestLoggingCategories::category_data() {
    QTest::addColumn<int>("library");
    for (int i = 0; i < int(libraries.size()); ++i)
        QTest::newRow(libraries[i].folder) << i;
}

void TestLoggingCategories::category() {
    QFETCH(int, library);
    const Library& tested = libraries[library];
    const QLoggingCategory& category = tested.category();
    const QString name = QStringLiteral("snapvane.") + QLatin1String(tested.folder);
    QCOMPARE(QLatin1String(category.categoryName()), name);

    QVERIFY(category.isCriticalEnabled());
    QVERIFY(category.isWarningEnabled());
    QVERIFY(!category.isInfoEnabled());
    QVERIFY(!category.isDebugEnabled());

    // For "settings" this makes two lines, snapvane.settings.info=true and
    // snapvane.settings.warning=false. Raising a lower level while silencing a higher one shows
    // that each level is a switch of its own, not a threshold; debug and critical must stay as
    // they were.
    QLoggingCategory::setFilterRules(name + QStringLiteral(".info=true\n") + name +
                                     QStringLiteral(".warning=false"));
    QVERIFY(category.isInfoEnabled());
    QVERIFY(!category.isDebugEnabled());
    QVERIFY(!category.isWarningEnabled());
    QVERIFY(category.isCriticalEnabled());
    for (const Library& other : libraries) {
        // Both references point into the same array, so comparing addresses is enough to skip the
        // category whose rules were just changed.
        if (&other == &tested)
            continue;
        QVERIFY2(other.category().isWarningEnabled(), other.folder);
        QVERIFY2(!other.category().isInfoEnabled(), other.folder);
    }
}

QTEST_GUILESS_MAIN(TestLoggingCategories)
#include "tst_logging_categories.moc"
