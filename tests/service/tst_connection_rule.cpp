// The rule that picks the connection of a request with a body, driven by hand-made times: each
// row replays what happened on the shared client ("start@0 end@10": a request went out at 0 ms
// and ended at 10 ms) and then asks the rule at one moment.
#include "app/service/connection_rule.h"

#include <QTest>

using namespace std::chrono_literals;
using snapvane::service::ConnectionRule;
using Route = ConnectionRule::Route;

namespace {

constexpr ConnectionRule::Timing timing{2'000ms, 3ms};
// Far from the clock's zero, so that "never busy" is long ago.
const ConnectionRule::Clock::time_point base = ConnectionRule::Clock::time_point{} + 24h;

ConnectionRule::Clock::time_point at(int ms) {
    return base + std::chrono::milliseconds(ms);
}

// Verbs: start@T, end@T, clear (the idle connections were closed).
ConnectionRule replay(const QString& history) {
    ConnectionRule rule(timing);
    for (const QString& event : history.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString verb = event.section(QLatin1Char('@'), 0, 0);
        const auto when = at(event.section(QLatin1Char('@'), 1, 1).toInt());
        if (verb == QLatin1String("start"))
            rule.started(when);
        else if (verb == QLatin1String("end"))
            rule.finished(when);
        else if (verb == QLatin1String("clear"))
            rule.cleared();
        else
            qFatal("unknown event %s", qPrintable(event));
    }
    return rule;
}

QString nameOf(Route route) {
    switch (route) {
    case Route::keptAlive:
        return QStringLiteral("keptAlive");
    case Route::fresh:
        return QStringLiteral("fresh");
    case Route::own:
        return QStringLiteral("own");
    }
    return {};
}

} // namespace

class TestConnectionRule : public QObject {
    Q_OBJECT
  private slots:
    void routeForBody_data();
    void routeForBody();
    void settleLeft_data();
    void settleLeft();
};

void TestConnectionRule::routeForBody_data() {
    QTest::addColumn<QString>("history");
    QTest::addColumn<int>("askAt");
    QTest::addColumn<bool>("redirectHop");
    QTest::addColumn<QString>("route");

    QTest::newRow("nothing sent yet") << "" << 0 << false << "fresh";
    QTest::newRow("just after an answer") << "start@0 end@10" << 13 << false << "keptAlive";
    QTest::newRow("busy exactly freshFor ago") << "start@0 end@10" << 2010 << false << "keptAlive";
    QTest::newRow("idle longer than freshFor") << "start@0 end@10" << 2011 << false << "fresh";
    QTest::newRow("freshness counts from the answer")
        << "start@0 end@1990" << 3000 << false << "keptAlive";
    QTest::newRow("a request in flight") << "start@0" << 5 << false << "own";
    QTest::newRow("a request in flight for long") << "start@0" << 5000 << false << "own";
    QTest::newRow("a redirect hop") << "start@0 end@10" << 13 << true << "own";
    QTest::newRow("two at once left connections of unknown age")
        << "start@0 start@1 end@5 end@6" << 8 << false << "fresh";
    QTest::newRow("after clearing those, the next answer's connection")
        << "start@0 start@1 end@5 end@6 clear start@8 end@12" << 15 << false << "keptAlive";
}

void TestConnectionRule::routeForBody() {
    QFETCH(QString, history);
    QFETCH(int, askAt);
    QFETCH(bool, redirectHop);
    QFETCH(QString, route);

    QCOMPARE(nameOf(replay(history).routeForBody(at(askAt), redirectHop)), route);
}

void TestConnectionRule::settleLeft_data() {
    QTest::addColumn<QString>("history");
    QTest::addColumn<int>("askAt");
    QTest::addColumn<int>("waitMs");

    QTest::newRow("right at the answer") << "start@0 end@10" << 10 << 3;
    QTest::newRow("part of it passed") << "start@0 end@10" << 12 << 1;
    QTest::newRow("settled") << "start@0 end@10" << 13 << 0;
    QTest::newRow("counts from the latest answer") << "start@0 end@10 start@11 end@40" << 41 << 2;
    QTest::newRow("idle longer than freshFor: a fresh connection needs no wait")
        << "start@0 end@10" << 2011 << 0;
    QTest::newRow("in flight: a connection of its own needs no wait") << "start@0" << 0 << 0;
    QTest::newRow("connections of unknown age are cleared, not waited for")
        << "start@0 start@1 end@5 end@6" << 6 << 0;
}

void TestConnectionRule::settleLeft() {
    QFETCH(QString, history);
    QFETCH(int, askAt);
    QFETCH(int, waitMs);

    QCOMPARE(
        std::chrono::duration_cast<std::chrono::microseconds>(replay(history).settleLeft(at(askAt)))
            .count(),
        std::chrono::microseconds(std::chrono::milliseconds(waitMs)).count());
}

QTEST_APPLESS_MAIN(TestConnectionRule)
#include "tst_connection_rule.moc"
