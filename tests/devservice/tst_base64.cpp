// The service's strict Base64 decoder, which guards every uploaded photo.
#include "base64.h"

#include <QRandomGenerator>
#include <QtTest>

using snapvane::devservice::Base64;

// Checks the decoder in two ways: a table of hand-picked texts fixes what is accepted and what is
// refused, and a sweep over generated bytes compares the encoder with Qt's and decodes the result
// again. A refusal is an empty optional, which differs from the valid empty result.
class TestBase64 : public QObject {
    Q_OBJECT

  private slots:
    void decode_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray("") << true << QByteArray("");
        QTest::newRow("no padding") << QByteArray("/9j/") << true << QByteArray("\xff\xd8\xff");
        QTest::newRow("one pad") << QByteArray("YWI=") << true << QByteArray("ab");
        QTest::newRow("two pads") << QByteArray("YQ==") << true << QByteArray("a");
        // Values 62, 63, 62, 63 give the bits 11111011 11111111 10111111, so both special
        // characters are covered.
        QTest::newRow("plus and slash") << QByteArray("+/+/") << true << QByteArray("\xfb\xff\xbf");
        QTest::newRow("missing padding") << QByteArray("YQ") << false << QByteArray();
        QTest::newRow("three pads") << QByteArray("Y===") << false << QByteArray();
        QTest::newRow("padding in the middle") << QByteArray("YQ==YQ==") << false << QByteArray();
        QTest::newRow("data after padding") << QByteArray("YQ=a") << false << QByteArray();
        QTest::newRow("URL-safe alphabet") << QByteArray("-_-_") << false << QByteArray();
        QTest::newRow("line break") << QByteArray("YWJj\nYWJj") << false << QByteArray();
        QTest::newRow("space") << QByteArray("YWJj YWI=") << false << QByteArray();
        // J is 9, binary 001001; with one pad its two lowest bits belong to no byte and must be
        // zero. I, 001000, passes above.
        QTest::newRow("stray bits before one pad") << QByteArray("YWJ=") << false << QByteArray();
        // R is 17, binary 010001; with two pads the four lowest bits must be zero, as in Q,
        // 010000.
        QTest::newRow("stray bits before two pads") << QByteArray("YR==") << false << QByteArray();
        // The explicit length keeps the text from ending at the NUL.
        QTest::newRow("NUL byte") << QByteArray("YW\0j", 4) << false << QByteArray();
        QTest::newRow("non-ASCII") << QByteArray("YWJ\xc3") << false << QByteArray();
    }
    void decode() {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(QByteArray, bytes);
        const auto decoded = Base64::decode(std::string_view(text.constData(), text.size()));
        QCOMPARE(decoded.has_value(), valid);
        // Refused rows stop here, as an empty optional must not be dereferenced.
        if (valid)
            QCOMPARE(QByteArray::fromStdString(*decoded), bytes);
    }

    void agreesWithQtOnRandomBytes() {
        // Encoding round-trips and matches Qt's standard encoder for every length mod 3.
        QRandomGenerator random(7);
        // Lengths 0 to 299 meet each remainder mod 3 a hundred times; the fixed seed repeats the
        // same bytes on each run.
        for (int length = 0; length < 300; ++length) {
            QByteArray bytes(length, '\0');
            for (char& c : bytes)
                c = static_cast<char>(random.bounded(256));
            const std::string encoded = Base64::encode(std::string_view(bytes.constData(), length));
            QCOMPARE(QByteArray::fromStdString(encoded), bytes.toBase64());
            const auto decoded = Base64::decode(encoded);
            QVERIFY(decoded.has_value());
            QCOMPARE(QByteArray::fromStdString(*decoded), bytes);
        }
    }
};

QTEST_GUILESS_MAIN(TestBase64)
#include "tst_base64.moc"
