// The rule that picks the connection of a request with a body, and whether requests may keep
// their connections open, driven by hand-made times: each row replays what happened on the
// shared client ("start@0 kept@10": a request went out at 0 ms and its answer left the connection
// open at 10 ms) and then asks the rule at one moment.
#include "app/service/connection_rule.h"

#include <QTest>

using namespace std::chrono_literals;
using snapvane::service::ConnectionRule;
using Route = ConnectionRule::Route;

namespace {

// In order: freshFor, the settling wait after an answer, and distrustFor. The rows' times are
// worked out from these values, so changing one means recalculating the rows around its limit.
constexpr ConnectionRule::Timing timing{2'000ms, 3ms, 30'000ms};
// Far from the clock's zero, so that "never busy" is long ago.
const ConnectionRule::Clock::time_point base = ConnectionRule::Clock::time_point{} + 24h;

ConnectionRule::Clock::time_point at(int ms) {
    return base + std::chrono::milliseconds(ms);
}

// Verbs: start@T, kept@T (answered, connection open), closed@T (failed, or answered with
// "Connection: close"), clear, lost@T (the service closed a kept-alive connection).
ConnectionRule replay(const QString& history) {
    // Each call starts from a new rule, so no row inherits state from another. Events are applied
    // in the order written, without sorting, so a history has to list them chronologically.
    ConnectionRule rule(timing);
    for (const QString& event : history.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString verb = event.section(QLatin1Char('@'), 0, 0);
        // "clear" has no "@T": the section is empty, toInt gives 0, and the time goes unused.
        const auto when = at(event.section(QLatin1Char('@'), 1, 1).toInt());
        if (verb == QLatin1String("start"))
            rule.started(when);
        else if (verb == QLatin1String("kept"))
            rule.finished(when, true);
        else if (verb == QLatin1String("closed"))
            rule.finished(when, false);
        else if (verb == QLatin1String("clear"))
            rule.cleared();
        else if (verb == QLatin1String("lost"))
            rule.keptAliveLost(when);
        else
            qFatal("unknown event %s", qPrintable(event));
    }
    return rule;
}

// Routes are compared as text so that a failing row prints the two names.
QString nameOf(Route route) {
    switch (route) {
    case Route::keptAlive:
        return QStringLiteral("keptAlive");
    case Route::fresh:
        return QStringLiteral("fresh");
    case Route::clearFirst:
        return QStringLiteral("clearFirst");
    case Route::own:
        return QStringLiteral("own");
    }
    // Reached only by a value outside the four cases; the null string then matches no row's route.
    return {};
}

} // namespace

// Each test has a data function with the same name plus "_data"; the test body replays the row's
// history and puts one question to the resulting rule.
class TestConnectionRule : public QObject {
    Q_OBJECT
  private slots:
    void routeForBody_data();
    void routeForBody();
    void settleLeft_data();
    void settleLeft();
    void keepAlive_data();
    void keepAlive();
    void expectsKeptAlive_data();
    void expectsKeptAlive();
};

void TestConnectionRule::routeForBody_data() {
    QTest::addColumn<QString>("history");
    QTest::addColumn<int>("askAt");
    QTest::addColumn<bool>("redirectHop");
    QTest::addColumn<QString>("route");

    QTest::newRow("nothing sent yet") << "" << 0 << false << "fresh";
    QTest::newRow("just after an answer") << "start@0 kept@10" << 13 << false << "keptAlive";
    // 2010 - 10 is exactly 2000 ms, and the limit itself still counts as fresh; one millisecond
    // more, in the next row, does not.
    QTest::newRow("busy exactly freshFor ago") << "start@0 kept@10" << 2010 << false << "keptAlive";
    QTest::newRow("idle longer than freshFor")
        << "start@0 kept@10" << 2011 << false << "clearFirst";
    // 3000 - 1990 = 1010 ms since the answer is fresh, while 3000 ms since the start would not be.
    QTest::newRow("freshness counts from the answer")
        << "start@0 kept@1990" << 3000 << false << "keptAlive";
    QTest::newRow("a request in flight") << "start@0" << 5 << false << "own";
    // Age plays no part while a request is unanswered: the route is the same at 5 ms and at 5000
    // ms.
    QTest::newRow("a request in flight for long") << "start@0" << 5000 << false << "own";
    // Same history and moment as "just after an answer", which gives keptAlive, so the hop alone
    // changes the route.
    QTest::newRow("a redirect hop") << "start@0 kept@10" << 13 << true << "own";
    // Only 2 ms have passed since the last answer, so it is the overlap and not the age that rules
    // out keptAlive.
    QTest::newRow("two at once left connections of unknown age")
        << "start@0 start@1 kept@5 kept@6" << 8 << false << "clearFirst";
    // The last answer closed its own connection, but the one kept at 5 ms may still be open, so
    // "fresh" without clearing would not be enough.
    QTest::newRow("two at once, the last answer closing its connection")
        << "start@0 start@1 kept@5 closed@6" << 8 << false << "clearFirst";
    // Clearing ends the doubt left by the overlap; the lone request after it is judged by its own
    // answer, 15 - 12 = 3 ms ago.
    QTest::newRow("after clearing those, the next answer's connection")
        << "start@0 start@1 kept@5 kept@6 clear start@8 kept@12" << 15 << false << "keptAlive";
    QTest::newRow("cleared since the answer") << "start@0 kept@10 clear" << 13 << false << "fresh";
    QTest::newRow("the answer closed its connection")
        << "start@0 closed@10" << 13 << false << "fresh";
    // Past freshFor the route is still fresh and not clearFirst, as no connection was left open
    // that would need clearing.
    QTest::newRow("the answer closed its connection long ago")
        << "start@0 closed@10" << 5000 << false << "fresh";
    // The answer at 30 ms is recent, yet distrust since 20 ms keeps its connection from being used
    // for a body.
    QTest::newRow("the service closed a kept-alive one, the next answer kept its own")
        << "start@0 kept@10 lost@20 start@20 kept@30" << 33 << false << "clearFirst";
    QTest::newRow("the service closed a kept-alive one, the next answer closed its own")
        << "start@0 kept@10 lost@20 start@20 closed@30" << 33 << false << "fresh";
    // 30019 - 20 = 29999 ms, one short of distrustFor. At 30020 the full 30000 ms have passed and
    // trust is back, with the answer at 30010 still fresh.
    QTest::newRow("still distrusted just before distrustFor ends")
        << "start@0 kept@10 lost@20 start@30000 kept@30010" << 30019 << false << "clearFirst";
    QTest::newRow("trusted again once distrustFor has passed")
        << "start@0 kept@10 lost@20 start@30000 kept@30010" << 30020 << false << "keptAlive";
    // A request in flight outranks distrust: the route is own, not clearFirst.
    QTest::newRow("a request in flight while distrusted")
        << "start@0 kept@10 lost@20 start@25" << 26 << false << "own";
}

void TestConnectionRule::routeForBody() {
    QFETCH(QString, history);
    QFETCH(int, askAt);
    QFETCH(bool, redirectHop);
    QFETCH(QString, route);

    QCOMPARE(nameOf(replay(history).routeForBody(at(askAt), redirectHop)), route);
}

// The wait is what remains of 3 ms since the latest answer, and applies only where the body would
// take the kept-alive connection. At 12 ms after an answer at 10 ms, 3 - 2 = 1 ms is left. For the
// other routes it is zero, even right at the answer.
void TestConnectionRule::settleLeft_data() {
    QTest::addColumn<QString>("history");
    QTest::addColumn<int>("askAt");
    QTest::addColumn<int>("waitMs");

    QTest::newRow("right at the answer") << "start@0 kept@10" << 10 << 3;
    QTest::newRow("part of it passed") << "start@0 kept@10" << 12 << 1;
    QTest::newRow("settled") << "start@0 kept@10" << 13 << 0;
    // 41 - 40 leaves 2 ms; counted from the first answer at 10 ms, nothing would be left.
    QTest::newRow("counts from the latest answer") << "start@0 kept@10 start@11 kept@40" << 41 << 2;
    QTest::newRow("idle longer than freshFor: a fresh connection needs no wait")
        << "start@0 kept@10" << 2011 << 0;
    QTest::newRow("the answer closed its connection") << "start@0 closed@10" << 10 << 0;
    QTest::newRow("distrusted: a new connection needs no wait")
        << "start@0 kept@10 lost@10" << 10 << 0;
    QTest::newRow("in flight: a connection of its own needs no wait") << "start@0" << 0 << 0;
    QTest::newRow("connections of unknown age are cleared, not waited for")
        << "start@0 start@1 kept@5 kept@6" << 6 << 0;
}

void TestConnectionRule::settleLeft() {
    QFETCH(QString, history);
    QFETCH(int, askAt);
    QFETCH(int, waitMs);

    // Both sides become microsecond counts, so that part of a millisecond left over would show as
    // a difference instead of being cut off.
    QCOMPARE(
        std::chrono::duration_cast<std::chrono::microseconds>(replay(history).settleLeft(at(askAt)))
            .count(),
        std::chrono::microseconds(std::chrono::milliseconds(waitMs)).count());
}

// Only a lost kept-alive connection turns this off; answers that close their own connections do
// not.
void TestConnectionRule::keepAlive_data() {
    QTest::addColumn<QString>("history");
    QTest::addColumn<int>("askAt");
    QTest::addColumn<bool>("expected");

    QTest::newRow("nothing sent yet") << "" << 0 << true;
    QTest::newRow("after answers that closed their connections")
        << "start@0 closed@10 start@20 closed@30" << 40 << true;
    QTest::newRow("right after the service closed a kept-alive one")
        << "start@0 kept@10 lost@20" << 20 << false;
    QTest::newRow("just before distrustFor ends") << "start@0 kept@10 lost@20" << 30019 << false;
    QTest::newRow("once distrustFor has passed") << "start@0 kept@10 lost@20" << 30020 << true;
    // 54999 - 25000 = 29999 ms, so still distrusted. Counted from the first loss at 20 ms, trust
    // would have returned at 30020.
    QTest::newRow("a second close starts distrustFor again")
        << "start@0 kept@10 lost@20 lost@25000" << 54999 << false;
}

void TestConnectionRule::keepAlive() {
    QFETCH(QString, history);
    QFETCH(int, askAt);
    QFETCH(bool, expected);

    QCOMPARE(replay(history).keepAlive(at(askAt)), expected);
}

// These rows mostly follow the cases where routeForBody answers keptAlive. The last one differs:
// during distrust a body is steered away from the kept connection, but the connection is still
// expected to be there.
void TestConnectionRule::expectsKeptAlive_data() {
    QTest::addColumn<QString>("history");
    QTest::addColumn<int>("askAt");
    QTest::addColumn<bool>("expected");

    QTest::newRow("after an answer that kept its connection") << "start@0 kept@10" << 500 << true;
    QTest::newRow("nothing sent yet") << "" << 0 << false;
    QTest::newRow("the answer closed its connection") << "start@0 closed@10" << 13 << false;
    QTest::newRow("cleared since") << "start@0 kept@10 clear" << 13 << false;
    QTest::newRow("another request in flight") << "start@0 kept@10 start@20" << 21 << false;
    QTest::newRow("idle longer than freshFor") << "start@0 kept@10" << 2011 << false;
    QTest::newRow("two at once") << "start@0 start@1 kept@5 kept@6" << 8 << false;
    // How a distrusted service is seen closing connections again.
    QTest::newRow("while distrusted") << "start@0 kept@10 lost@10 start@20 kept@30" << 33 << true;
}

void TestConnectionRule::expectsKeptAlive() {
    QFETCH(QString, history);
    QFETCH(int, askAt);
    QFETCH(bool, expected);

    QCOMPARE(replay(history).expectsKeptAlive(at(askAt)), expected);
}

// The rule gets its times as arguments and needs no event loop, so no application object is
// created.
QTEST_APPLESS_MAIN(TestConnectionRule)
#include "tst_connection_rule.moc"
