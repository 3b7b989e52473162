// ISO 8601 date-time texts as the event and user records carry them.
#include "app/service/date_time.h"

#include <QTest>

using snapvane::service::DateTime;

// Checks how DateTime reads ISO 8601 text and writes it back. Qt Test pairs each test with the
// _data slot of the same name and runs it once per row, so a new case is a new row and needs no
// new code. The parse rows give a text and the fields expected from it, or mark it as refused. The
// roundTrip rows give a text and the exact form toIso8601 writes for it. The rows share no state
// and may run in any order.
class TestDateTime : public QObject {
    Q_OBJECT
  private slots:
    void parse_data();
    void parse();
    void roundTrip_data();
    void roundTrip();
};

void TestDateTime::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("microsecond");
    QTest::addColumn<bool>("utc");

    // The fields are those expected after conversion: a text with an offset lists its UTC time and
    // utc true, while a text without a zone keeps its clock time and utc false.
    auto ok = [](const char* name, const char* text, qint64 y, int mo, int d, int h, int mi, int s,
                 int us, bool utc) {
        QTest::newRow(name) << QString::fromUtf8(text) << true << y << mo << d << h << mi << s << us
                            << utc;
    };
    // The zeros just fill the remaining columns; parse() returns before it fetches them.
    auto bad = [](const char* name, const char* text) {
        QTest::newRow(name) << QString::fromUtf8(text) << false << qint64(0) << 0 << 0 << 0 << 0
                            << 0 << 0 << false;
    };

    ok("local date-time", "2022-05-14T18:30:00", 2022, 5, 14, 18, 30, 0, 0, false);
    ok("zulu is utc", "2022-05-14T18:30:00Z", 2022, 5, 14, 18, 30, 0, 0, true);
    ok("lower-case zulu", "2022-05-14T18:30:00z", 2022, 5, 14, 18, 30, 0, 0, true);
    ok("date alone is local midnight", "2022-05-14", 2022, 5, 14, 0, 0, 0, 0, false);
    ok("no separators", "20220514T183005", 2022, 5, 14, 18, 30, 5, 0, false);
    ok("date without separators", "20220514", 2022, 5, 14, 0, 0, 0, 0, false);
    // Each separator is optional by itself, so one text may mix both styles.
    ok("mixed separators", "2022-0514T18:3005", 2022, 5, 14, 18, 30, 5, 0, false);
    ok("space before time", "2022-05-14 18:30", 2022, 5, 14, 18, 30, 0, 0, false);
    ok("hours only", "2022-05-14T18", 2022, 5, 14, 18, 0, 0, 0, false);
    ok("fraction with point", "2022-05-14T18:30:00.25", 2022, 5, 14, 18, 30, 0, 250000, false);
    ok("fraction with comma", "2022-05-14T18:30:00,5", 2022, 5, 14, 18, 30, 0, 500000, false);
    // Digits past the sixth are cut off, not rounded: .123456789 gives 123456, where rounding
    // would give 123457.
    ok("fraction beyond microseconds", "2022-05-14T18:30:00.123456789", 2022, 5, 14, 18, 30, 0,
       123456, false);
    // An offset is subtracted to reach UTC: 18:30 at +03:00 is 15:30. The rows below carry this
    // over a day and a year: 01:30 less 3 hours is 22:30 the day before, and 23:30 plus 1:30 is
    // 01:00 the day after.
    ok("positive offset", "2022-05-14T18:30:00+03:00", 2022, 5, 14, 15, 30, 0, 0, true);
    ok("offset hours only crosses midnight", "2022-05-14T01:30:00+03", 2022, 5, 13, 22, 30, 0, 0,
       true);
    ok("negative offset without colon", "2022-05-14T23:30:00-0130", 2022, 5, 15, 1, 0, 0, 0, true);
    ok("offset crosses new year", "1999-12-31T23:59:59-00:01", 2000, 1, 1, 0, 0, 59, 0, true);
    ok("space before zone", "2022-05-14T18:30:00 Z", 2022, 5, 14, 18, 30, 0, 0, true);
    ok("space before offset", "2022-05-14T18:30 +02:00", 2022, 5, 14, 16, 30, 0, 0, true);
    ok("six-digit signed year", "+002022-05-14", 2022, 5, 14, 0, 0, 0, 0, false);
    ok("negative year", "-0001-12-31", -1, 12, 31, 0, 0, 0, 0, false);
    ok("six-digit year", "123456-01-02", 123456, 1, 2, 0, 0, 0, 0, false);
    ok("leap day", "2024-02-29", 2024, 2, 29, 0, 0, 0, 0, false);
    // 2000 is a leap year because 400 divides it; 1900, refused below, is divisible by 100 but not
    // by 400.
    ok("leap day of 2000", "2000-02-29T12:00", 2000, 2, 29, 12, 0, 0, 0, false);

    bad("dotted day-first date", "14.05.2022");
    bad("empty", "");
    bad("one-digit month", "2022-5-14");
    bad("two-digit year", "22-05-14");
    bad("seven-digit year", "1234567-01-01");
    bad("month 13", "2022-13-01");
    bad("month 0", "2022-00-10");
    bad("31 April", "2022-04-31");
    bad("29 February of a common year", "2023-02-29");
    bad("29 February of 1900", "1900-02-29");
    bad("hour 24", "2022-05-14T24:00");
    bad("minute 60", "2022-05-14T18:60");
    bad("leap second", "2022-05-14T23:59:60");
    bad("dangling colon", "2022-05-14T18:30:");
    bad("fraction without digits", "2022-05-14T18:30:00.");
    // A fraction belongs to the seconds, so it is refused directly after the minutes.
    bad("fraction without seconds", "2022-05-14T18:30.5");
    bad("lower-case t", "2022-05-14t18:30");
    bad("zone without time", "2022-05-14Z");
    bad("one-digit offset", "2022-05-14T18:30:00+3");
    bad("offset with dangling colon", "2022-05-14T18:30:00+03:");
    bad("offset hour 24", "2022-05-14T18:30:00+24:00");
    // One space may stand before a zone, but it must be followed by one.
    bad("trailing space", "2022-05-14T18:30:00 ");
    bad("two spaces before zone", "2022-05-14T18:30:00  Z");
    bad("trailing text", "2022-05-14T18:30:00Zx");
    bad("non-ascii digits", "２０２２-05-14");
}

void TestDateTime::parse() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const std::optional<DateTime> parsed = DateTime::parseIso8601(text.toStdString());
    QCOMPARE(parsed.has_value(), valid);
    // For a refused text there is no value to look into, so the row is done here.
    if (!valid)
        return;
    QFETCH(qint64, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    QFETCH(int, microsecond);
    QFETCH(bool, utc);
    const DateTime expected{year, month, day, hour, minute, second, microsecond, utc};
    // Comparing the written texts first makes a failure print both date-times; the equality check
    // after it could report no more than false.
    QCOMPARE(QString::fromStdString(parsed->toIso8601()),
             QString::fromStdString(expected.toIso8601()));
    QVERIFY(*parsed == expected);
}

void TestDateTime::roundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("local") << "2022-05-14T18:30:00"
                           << "2022-05-14T18:30:00.000000";
    // The offset itself is not kept: 18:30:00.5 at +01:00 comes back as 17:30 with Z.
    QTest::newRow("utc with fraction") << "2022-05-14T18:30:00.5+01:00"
                                       << "2022-05-14T17:30:00.500000Z";
    // Years are written with four digits where they fit, as 2022 above, and otherwise with a sign
    // and six digits: -44 becomes -000044 and 123456 gets a plus.
    QTest::newRow("negative year") << "-0044-03-15"
                                   << "-000044-03-15T00:00:00.000000";
    QTest::newRow("six-digit year") << "123456-01-02"
                                    << "+123456-01-02T00:00:00.000000";
}

void TestDateTime::roundTrip() {
    QFETCH(QString, text);
    QFETCH(QString, written);
    const auto parsed = DateTime::parseIso8601(text.toStdString());
    QVERIFY(parsed);
    QCOMPARE(QString::fromStdString(parsed->toIso8601()), written);
    // The second parse starts from the written text, not the original, so it shows that toIso8601
    // produces a form parseIso8601 accepts and that no field is lost on the way.
    const auto reparsed = DateTime::parseIso8601(parsed->toIso8601());
    QVERIFY(reparsed);
    QVERIFY(*reparsed == *parsed);
}

QTEST_APPLESS_MAIN(TestDateTime)
#include "tst_date_time.moc"
