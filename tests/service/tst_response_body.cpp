// How answer bodies become body values, and how decodeJsonBody judges them.
#include "decode_outcome.h"

#include "app/service/response_body.h"
#include "app/service/utf8_text.h"

#include <QTest>

using namespace snapvane::service;
using testing::outcomeOf;

// Each _data slot fills the table that Qt Test runs the slot of the same name over, once per row,
// so column names must match the QFETCH names. The rows follow a body in two stages: bytes to
// text, text and content type to a body value, and then that value through decodeJsonBody.
class TestResponseBody : public QObject {
    Q_OBJECT
  private slots:
    void lenientUtf8_data();
    void lenientUtf8();
    void bodyValue_data();
    void bodyValue();
    void decodeJsonBody_data();
    void decodeJsonBody();
};

void TestResponseBody::lenientUtf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // One replacement character. How many of them a row expects shows how the decoder groups bad
    // bytes.
    const QString r(QChar(0xFFFD));
    QTest::newRow("ascii") << QByteArray("abc") << "abc";
    QTest::newRow("two-byte") << QByteArray("\xC3\xA7") << "ç";
    QTest::newRow("four-byte") << QByteArray("\xF0\x9F\x98\x80") << "😀";
    QTest::newRow("stray continuation") << QByteArray("a\x80z") << "a" + r + "z";
    QTest::newRow("invalid lead byte") << QByteArray("\xFF") << r;
    // E2 82 is a valid start of a three-byte sequence, so the two bytes give one replacement
    // together; the z that breaks the sequence is kept.
    QTest::newRow("truncated three-byte then ascii") << QByteArray("a\xE2\x82z") << "a" + r + "z";
    QTest::newRow("truncated at end") << QByteArray("a\xE2\x82") << "a" + r;
    // C0 can begin no sequence and AF is then a stray continuation, so two bytes give two
    // replacements.
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << r + r;
    // After E0 a continuation must lie in A0 to BF. 80 does not, so nothing is grouped and three
    // bytes give three replacements; the surrogate and the F4 90 rows work the same way.
    QTest::newRow("overlong three-byte") << QByteArray("\xE0\x80\xAF") << r + r + r;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << r + r + r;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << r + r + r + r;
    // The length of 3 is needed: without it the text would end at the NUL.
    QTest::newRow("nul kept") << QByteArray("a\0b", 3) << QString::fromUtf8("a\0b", 3);
}

void TestResponseBody::lenientUtf8() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const std::string decoded =
        decodeUtf8Lenient(std::string_view(bytes.constData(), bytes.size()));
    QCOMPARE(QString::fromUtf8(decoded.data(), qsizetype(decoded.size())), text);
}

void TestResponseBody::bodyValue_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("kind");  // JSON kind of the body value
    QTest::addColumn<QString>("value"); // text of a string value, else the compact JSON

    const QByteArray object = R"({"a":1})";
    QTest::newRow("text/plain object stays text") << object << QByteArray("text/plain") << "ok"
                                                  << "string"
                                                  << R"({"a":1})";
    QTest::newRow("json object parsed") << object << QByteArray("application/json") << "ok"
                                        << "object"
                                        << R"({"a":1})";
    QTest::newRow("media type case and parameters")
        << object << QByteArray(" Application/JSON ; charset=utf-8") << "ok"
        << "object"
        << R"({"a":1})";
    // One level of JSON is undone: the escaped string becomes its text, which is not parsed again
    // into an object.
    QTest::newRow("json string parsed to its text")
        << QByteArray(R"("{\"a\":1}")") << QByteArray("application/json") << "ok"
        << "string"
        << R"({"a":1})";
    // Empty input is not valid JSON, yet it must come back as an empty string and not as a format
    // failure.
    QTest::newRow("empty json body stays empty text")
        << QByteArray() << QByteArray("application/json") << "ok"
        << "string"
        << "";
    // The parse fails here, so bodyValue returns before it looks at kind and value.
    QTest::newRow("truncated json body")
        << QByteArray(R"({"a":)") << QByteArray("application/json") << "format"
        << ""
        << "";
    QTest::newRow("other json-like media type stays text")
        << object << QByteArray("application/problem+json") << "ok"
        << "string"
        << R"({"a":1})";
    QTest::newRow("no content type") << object << QByteArray() << "ok"
                                     << "string"
                                     << R"({"a":1})";
    QTest::newRow("bad utf-8 replaced before parsing")
        << QByteArray("\"a\xFFz\"") << QByteArray("application/json") << "ok"
        << "string" << QStringLiteral("a\uFFFDz");
}

void TestResponseBody::bodyValue() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, outcome);
    QFETCH(QString, kind);
    QFETCH(QString, value);
    Json body;
    QCOMPARE(outcomeOf([&] {
                 body = responseBodyValue(std::string_view(bytes.constData(), bytes.size()),
                                          contentType.toStdString());
             }),
             outcome);
    // After a failure body was not assigned, so there is nothing to compare.
    if (outcome != QLatin1String("ok"))
        return;
    QCOMPARE(QString::fromLatin1(body.type_name()), kind);
    // dump() would put quotes and escapes around a string, so strings are compared by their text.
    QCOMPARE(QString::fromStdString(body.is_string() ? body.get<std::string>() : body.dump()),
             value);
}

void TestResponseBody::decodeJsonBody_data() {
    // A row with outer quotes gives a string value, as an undecoded body would be; one without
    // them gives a value that was already parsed.
    QTest::addColumn<QString>("bodyValue"); // the body value as JSON
    QTest::addColumn<QString>("outcome");
    QTest::newRow("text holding an object") << R"("{\"BasariDurumu\":true}")"
                                            << "ok";
    QTest::newRow("already parsed object") << R"({"BasariDurumu":true})"
                                           << "type";
    QTest::newRow("parsed array") << R"([1])"
                                  << "type";
    QTest::newRow("parsed number") << "1"
                                   << "type";
    QTest::newRow("parsed null") << "null"
                                 << "type";
    QTest::newRow("empty text") << R"("")"
                                << "format";
    QTest::newRow("html page") << R"("<html><body>Bad Gateway</body></html>")"
                               << "format";
    QTest::newRow("truncated text") << R"("{\"BasariDurumu\":tr")"
                                    << "format";
    // The text is valid JSON but holds no object, which counts as a wrong type and not as a wrong
    // format.
    QTest::newRow("text holding an array") << R"("[{}]")"
                                           << "type";
    QTest::newRow("text holding a string") << R"("\"{}\"")"
                                           << "type";
    QTest::newRow("text with trailing garbage") << R"("{} x")"
                                                << "format";
    // 1e999 is well-formed JSON but lies outside the range of a double, about 1.8e308, so it
    // counts as a format failure.
    QTest::newRow("number beyond double") << R"("{\"a\":1e999}")"
                                          << "format";
}

void TestResponseBody::decodeJsonBody() {
    QFETCH(QString, bodyValue);
    QFETCH(QString, outcome);
    // Parsed outside outcomeOf, so a badly written row cannot pass for an expected format failure.
    const Json value = Json::parse(bodyValue.toStdString());
    // The qualified name is needed: inside this class the plain name finds the test slot.
    QCOMPARE(outcomeOf([&] { snapvane::service::decodeJsonBody(value); }), outcome);
}

QTEST_APPLESS_MAIN(TestResponseBody)
#include "tst_response_body.moc"
