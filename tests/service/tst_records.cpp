// Strict decoding and writing of the service's JSON records.
#include "decode_outcome.h"

#include "app/service/event_list_response.h"
#include "app/service/login_request.h"
#include "app/service/photo_upload_request.h"
#include "app/service/photo_upload_response.h"
#include "app/service/user_model.h"

#include <QTest>

using namespace snapvane::service;
using testing::outcomeOf;

namespace {

// `base` with `member` replaced by the raw JSON `value`, or removed when value is empty. Works on
// the text so that literal kinds such as 25 versus 25.0 reach the parser unchanged.
Json patched(const char* base, const QString& member, const QString& value) {
    Json json = Json::parse(base);
    if (member.isEmpty())
        return json;
    // An empty value means removal, so a row that wants an empty JSON text has to pass the two
    // quote characters.
    if (value.isEmpty())
        json.erase(member.toStdString());
    else
        json[member.toStdString()] = Json::parse(value.toStdString());
    return json;
}

// A complete event from which the rows change one member at a time. Kredi must stay 25.0, because
// 25 is refused. The start has no zone and the end has one, so that both kinds of date are
// covered. eventList_data searches this text for the exact spelling of the EtkinlikId and Kredi
// members; with other spacing its replacements would find nothing and the events would stay
// unchanged.
constexpr const char* validEvent =
    R"({"EtkinlikId": 7, "EtkinlikSahibiId": 3, "EtkinlikBaslik": "Düğün – Ayşe & Can", )"
    R"("EtkinlikBaslangicTarihi": "2022-05-14T18:30:00", )"
    R"("EtkinlikBitisTarihi": "2022-05-14T23:00:00Z", "YuklenenResimSayisi": 0, )"
    R"("EtkinlikDizini": "etkinlik/7", "Kredi": 25.0, "Karekod": "https://127.0.0.1/web/#/e/7", )"
    R"("AdSoyad": "Ayşe Yılmaz", "Unknown": [1, 2]})";

// The least a user record may hold: the date is the one member that cannot be left out.
constexpr const char* minimalUser = R"({"SonGuncellenmeZamani": "2022-05-14T18:30:00"})";

} // namespace

// Decodes the service's records from JSON and writes them back, without any network. Most tests
// are tables: a row supplies a changed record or a whole body and the outcome expected from
// outcomeOf, which is ok, type for a member that is missing or of the wrong JSON kind, or format
// for a text that is not a valid date. The remaining tests look at decoded values and at the exact
// text written. Texts are compared where member order matters, since comparing decoded records
// would not show it.
class TestRecords : public QObject {
    Q_OBJECT
  private slots:
    void eventModel_data();
    void eventModel();
    void eventModelValues();
    void eventList_data();
    void eventList();
    void userModel_data();
    void userModel();
    void userModelWritesAllMembersInOrder();
    void userModelRoundTrip();
    void uploadResponse_data();
    void uploadResponse();
    void uploadRequestFields_data();
    void uploadRequestFields();
    void uploadRequestText();
    void loginRequestText();
};

// Covers one changed member per row, so a failing row points at a single rule. An unknown member
// does no harm, but a known one must have exactly its JSON kind, with no conversion between text,
// integer, real and boolean.
void TestRecords::eventModel_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("value"); // raw JSON; empty removes the member
    QTest::addColumn<QString>("outcome");

    QTest::newRow("valid, unknown member ignored") << ""
                                                   << ""
                                                   << "ok";
    // A number with a fraction or an exponent counts as real, so 2.5e1 passes like 25.0. The plain
    // literal 25 is an integer and is refused, although its value is the same.
    QTest::newRow("Kredi 25.0") << "Kredi"
                                << "25.0"
                                << "ok";
    QTest::newRow("Kredi with exponent") << "Kredi"
                                         << "2.5e1"
                                         << "ok";
    QTest::newRow("Kredi integer literal") << "Kredi"
                                           << "25"
                                           << "type";
    QTest::newRow("Kredi as text") << "Kredi"
                                   << "\"25.0\""
                                   << "type";
    // The reverse of Kredi: an integer member refuses 7.0 and 7e0 even though both are whole.
    QTest::newRow("EtkinlikId 7.0") << "EtkinlikId"
                                    << "7.0"
                                    << "type";
    QTest::newRow("EtkinlikId with exponent") << "EtkinlikId"
                                              << "7e0"
                                              << "type";
    QTest::newRow("EtkinlikId as text") << "EtkinlikId"
                                        << "\"7\""
                                        << "type";
    QTest::newRow("EtkinlikId negative") << "EtkinlikId"
                                         << "-7"
                                         << "ok";
    // The largest signed 64-bit value, 2^63 - 1, is the upper limit. One more still fits an
    // unsigned 64-bit integer, and 2^64 fits neither; both must be refused rather than wrap round
    // to a negative or small id.
    QTest::newRow("EtkinlikId largest 64-bit") << "EtkinlikId"
                                               << "9223372036854775807"
                                               << "ok";
    QTest::newRow("EtkinlikId beyond 64-bit") << "EtkinlikId"
                                              << "9223372036854775808"
                                              << "type";
    QTest::newRow("EtkinlikId beyond unsigned") << "EtkinlikId"
                                                << "18446744073709551616"
                                                << "type";
    QTest::newRow("YuklenenResimSayisi boolean") << "YuklenenResimSayisi"
                                                 << "true"
                                                 << "type";
    QTest::newRow("EtkinlikBaslik number") << "EtkinlikBaslik"
                                           << "5"
                                           << "type";
    QTest::newRow("EtkinlikBaslik empty text") << "EtkinlikBaslik"
                                               << "\"\""
                                               << "ok";
    QTest::newRow("Karekod object") << "Karekod"
                                    << "{}"
                                    << "type";
    // The value has the right kind, a text, but does not parse as a date, hence format. The number
    // in the next row would be a valid date if it were quoted, yet it fails earlier, on its kind.
    QTest::newRow("start date day-first") << "EtkinlikBaslangicTarihi"
                                          << "\"14.05.2022\""
                                          << "format";
    QTest::newRow("end date number") << "EtkinlikBitisTarihi"
                                     << "20220514"
                                     << "type";
    // A date without a time is enough; DateTime reads it as local midnight.
    QTest::newRow("start date alone") << "EtkinlikBaslangicTarihi"
                                      << "\"2022-05-14\""
                                      << "ok";

    // No event member is optional, and null does not stand in for a value. A member added to the
    // record as required belongs in this list too.
    for (const char* member :
         {"EtkinlikId", "EtkinlikSahibiId", "EtkinlikBaslik", "EtkinlikBaslangicTarihi",
          "EtkinlikBitisTarihi", "YuklenenResimSayisi", "EtkinlikDizini", "Kredi", "Karekod",
          "AdSoyad"}) {
        // The member goes into the row name so that each of these rows can be told apart in the
        // results and run alone.
        QTest::addRow("%s missing", member) << member << ""
                                            << "type";
        QTest::addRow("%s null", member) << member << "null"
                                         << "type";
    }
    QTest::newRow("keys match with case") << "etkinlikId"
                                          << ""
                                          << "ok";
}

void TestRecords::eventModel() {
    QFETCH(QString, member);
    QFETCH(QString, value);
    QFETCH(QString, outcome);
    // The record is built outside the checked call, so that a mistake in a row's own JSON is not
    // taken for a decoding outcome.
    const Json json = patched(validEvent, member, value);
    QCOMPARE(outcomeOf([&] { EventModel::fromJson(json); }), outcome);
}

// The table above checks just whether a record decodes; this test checks that the values land in
// the right fields.
void TestRecords::eventModelValues() {
    const EventModel event = EventModel::fromJson(Json::parse(validEvent));
    QCOMPARE(event.EtkinlikId, qint64(7));
    QCOMPARE(event.EtkinlikSahibiId, qint64(3));
    QCOMPARE(QString::fromStdString(event.EtkinlikBaslik), QStringLiteral("Düğün – Ayşe & Can"));
    // The start text has no zone and the end text closes with Z. The hour stays 23 because a UTC
    // time needs no shift.
    QVERIFY(!event.EtkinlikBaslangicTarihi.isUtc);
    QVERIFY(event.EtkinlikBitisTarihi.isUtc);
    QCOMPARE(event.EtkinlikBitisTarihi.hour, 23);
    QCOMPARE(event.YuklenenResimSayisi, qint64(0));
    QCOMPARE(event.Kredi, 25.0);
    QCOMPARE(QString::fromStdString(event.EtkinlikDizini), QStringLiteral("etkinlik/7"));
    QCOMPARE(QString::fromStdString(event.Karekod), QStringLiteral("https://127.0.0.1/web/#/e/7"));
    QCOMPARE(QString::fromStdString(event.AdSoyad), QStringLiteral("Ayşe Yılmaz"));
    // Written back it decodes to the same record.
    QVERIFY(EventModel::fromJson(event.toJson()) == event);
}

// The ids column holds the EtkinlikId values in the order expected after decoding; it is empty
// where decoding fails.
void TestRecords::eventList_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QList<qint64>>("ids");

    // The events are made from validEvent by text replacement instead of through Json, so the
    // literals 25.0 and 25 stay as written until the body is parsed.
    const QString e7 = QString::fromUtf8(validEvent);
    QString e9 = e7;
    e9.replace(QStringLiteral("\"EtkinlikId\": 7"), QStringLiteral("\"EtkinlikId\": 9"));
    QString bad = e7;
    bad.replace(QStringLiteral("\"Kredi\": 25.0"), QStringLiteral("\"Kredi\": 25"));

    QTest::newRow("empty list") << R"({"ToplamKayitSayisi":0,"Veri":[]})"
                                << "ok" << QList<qint64>{};
    // The event with id 9 comes first in the body, so a decoder that sorted by id would give 7, 9
    // and fail.
    QTest::newRow("order kept")
        << QString::fromUtf8(R"({"ToplamKayitSayisi":2,"Veri":[%1,%2]})").arg(e9, e7) << "ok"
        << QList<qint64>{9, 7};
    // The first event is valid, but the second has Kredi 25. The list is refused as a whole, and
    // the good event is not handed out alone.
    QTest::newRow("one bad event fails the list")
        << QString::fromUtf8(R"({"ToplamKayitSayisi":2,"Veri":[%1,%2]})").arg(e7, bad) << "type"
        << QList<qint64>{};
    QTest::newRow("Veri missing") << R"({"ToplamKayitSayisi":0})"
                                  << "type" << QList<qint64>{};
    // Null is not read as an empty list here, unlike YetkiList in the user record.
    QTest::newRow("Veri null") << R"({"ToplamKayitSayisi":0,"Veri":null})"
                               << "type" << QList<qint64>{};
    QTest::newRow("Veri object") << R"({"ToplamKayitSayisi":0,"Veri":{}})"
                                 << "type" << QList<qint64>{};
    QTest::newRow("element not an object") << R"({"ToplamKayitSayisi":1,"Veri":[7]})"
                                           << "type" << QList<qint64>{};
    // The count is required even when the list is empty, and it has to be an integer: 0.0 is
    // refused.
    QTest::newRow("ToplamKayitSayisi missing") << R"({"Veri":[]})"
                                               << "type" << QList<qint64>{};
    QTest::newRow("ToplamKayitSayisi real") << R"({"ToplamKayitSayisi":0.0,"Veri":[]})"
                                            << "type" << QList<qint64>{};
}

void TestRecords::eventList() {
    QFETCH(QString, body);
    QFETCH(QString, outcome);
    QFETCH(QList<qint64>, ids);
    // Declared outside the checked call so that it can be read afterwards. When decoding fails the
    // assignment does not happen, the list stays empty, and the comparison below matches the empty
    // ids of that row.
    EventListResponse response;
    QCOMPARE(
        outcomeOf([&] { response = EventListResponse::fromJson(Json::parse(body.toStdString())); }),
        outcome);
    QList<qint64> decoded;
    for (const EventModel& event : response.Veri)
        decoded.append(event.EtkinlikId);
    QCOMPARE(decoded, ids);
}

// The user record is looser than the event: members other than the date may be absent. A member
// that is present is still checked for its kind, so a wrong kind is an error and not treated as
// unset.
void TestRecords::userModel_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("only the date") << ""
                                   << ""
                                   << "ok";
    // The date has no unset state: both a missing and a null one are refused.
    QTest::newRow("date missing") << "SonGuncellenmeZamani"
                                  << ""
                                  << "type";
    QTest::newRow("date null") << "SonGuncellenmeZamani"
                               << "null"
                               << "type";
    QTest::newRow("date not ISO") << "SonGuncellenmeZamani"
                                  << "\"14/05/2022\""
                                  << "format";
    QTest::newRow("date with zone") << "SonGuncellenmeZamani"
                                    << "\"2022-05-14T18:30:00+03:00\""
                                    << "ok";
    QTest::newRow("Token text") << "Token"
                                << "\"abc\""
                                << "ok";
    // For an optional member null means the same as leaving it out.
    QTest::newRow("Token null") << "Token"
                                << "null"
                                << "ok";
    QTest::newRow("Token number") << "Token"
                                  << "5"
                                  << "type";
    QTest::newRow("id real") << "id"
                             << "1.5"
                             << "type";
    QTest::newRow("id integer") << "id"
                                << "15"
                                << "ok";
    QTest::newRow("KullaniciTipiId text") << "KullaniciTipiId"
                                          << "\"2\""
                                          << "type";
    // Neither the text true nor the number 1 is taken for a boolean.
    QTest::newRow("BasariDurumu text") << "BasariDurumu"
                                       << "\"true\""
                                       << "type";
    QTest::newRow("BasariDurumu number") << "BasariDurumu"
                                         << "1"
                                         << "type";
    QTest::newRow("Mesaj number") << "Mesaj"
                                  << "0"
                                  << "type";
    QTest::newRow("EPosta array") << "EPosta"
                                  << "[]"
                                  << "type";
    // Avatar has no fixed kind. Any JSON is accepted and kept as it came, which userModel() checks
    // for this row.
    QTest::newRow("Avatar anything") << "Avatar"
                                     << R"({"z":1,"a":[true]})"
                                     << "ok";
    // Null gives an empty list, but another kind that is not an array is refused.
    QTest::newRow("YetkiList null") << "YetkiList"
                                    << "null"
                                    << "ok";
    QTest::newRow("YetkiList object") << "YetkiList"
                                      << "{}"
                                      << "type";
    QTest::newRow("YetkiList entry not object") << "YetkiList"
                                                << "[1]"
                                                << "type";
    // An entry needs KontrolNoktasiId and Suid, both integers. Its other members may be null, as
    // KontrolNoktasiAdi here, or absent, as BasariDurumu and Mesaj. The rows below break these
    // rules one by one, and a single bad entry fails the whole user record.
    QTest::newRow("YetkiList complete entry")
        << "YetkiList"
        << R"([{"KontrolNoktasiId":1,"Suid":2,"KontrolNoktasiAdi":null}])"
        << "ok";
    QTest::newRow("YetkiList entry without Suid") << "YetkiList"
                                                  << R"([{"KontrolNoktasiId":1}])"
                                                  << "type";
    QTest::newRow("YetkiList entry without KontrolNoktasiId") << "YetkiList"
                                                              << R"([{"Suid":2}])"
                                                              << "type";
    QTest::newRow("YetkiList entry Suid real") << "YetkiList"
                                               << R"([{"KontrolNoktasiId":1,"Suid":2.0}])"
                                               << "type";
    QTest::newRow("YetkiList entry Mesaj number")
        << "YetkiList"
        << R"([{"KontrolNoktasiId":1,"Suid":2,"Mesaj":3}])"
        << "type";
}

void TestRecords::userModel() {
    QFETCH(QString, member);
    QFETCH(QString, value);
    QFETCH(QString, outcome);
    const Json json = patched(minimalUser, member, value);
    // Kept outside the checked call because the two checks below read the decoded record; they are
    // limited to rows that expect ok, as otherwise nothing was assigned.
    UserModel user;
    QCOMPARE(outcomeOf([&] { user = UserModel::fromJson(json); }), outcome);
    // The member z stands before a in the row, so this also fails if members get sorted on the way
    // through.
    if (outcome == QLatin1String("ok") && member == QLatin1String("Avatar")) {
        const QString avatar = QString::fromUtf8(R"({"z":1,"a":[true]})");
        QCOMPARE(QString::fromStdString(user.Avatar.dump()), avatar);
    }
    // Two YetkiList rows decode: null gives 0 entries and the complete entry gives 1.
    if (outcome == QLatin1String("ok") && member == QLatin1String("YetkiList"))
        QCOMPARE(user.YetkiList.size(), std::size_t(value == QLatin1String("null") ? 0 : 1));
}

// Starts from a record holding just the date, so the expected text shows how unset members are
// written: as null and not left out, except YetkiList, which becomes an empty array. The date gets
// six fraction digits even when they are zero. Adding, removing or moving a member in toJson
// changes this text.
void TestRecords::userModelWritesAllMembersInOrder() {
    const UserModel user = UserModel::fromJson(Json::parse(minimalUser));
    const QString expected = QString::fromUtf8(
        R"({"id":null,"Token":null,"SonGuncellenmeZamani":"2022-05-14T18:30:00.000000",)"
        R"("KullaniciId":null,"Adi":null,"Soyadi":null,"Sifre":null,"IpAdres":null,)"
        R"("EPosta":null,"AdSoyad":null,"CepTelefon":null,"KullaniciTipiId":null,)"
        R"("Avatar":null,"YetkiList":[],"BasariDurumu":null,"Mesaj":null})");
    QCOMPARE(QString::fromStdString(user.toJson().dump()), expected);
}

// Fills nearly all members, so that one forgotten in either direction would show up as a
// difference or in the checks on single values. Sifre is null to carry an unset member through as
// well.
void TestRecords::userModelRoundTrip() {
    const Json full = Json::parse(
        R"({"id": 1, "Token": "t0k", "SonGuncellenmeZamani": "2022-05-14T18:30:00.5Z", )"
        R"("KullaniciId": 2, "Adi": "Ayşe", "Soyadi": "Yılmaz", "Sifre": null, )"
        R"("IpAdres": "127.0.0.1", "EPosta": "ayse@example.com", "AdSoyad": "Ayşe Yılmaz", )"
        R"("CepTelefon": "+90", "KullaniciTipiId": 3, "Avatar": [1, "x"], )"
        R"("YetkiList": [{"KontrolNoktasiId": 4, "KontrolNoktasiAdi": "Kapı", "Suid": 5, )"
        R"("BasariDurumu": false, "Mesaj": "m"}], "BasariDurumu": true, "Mesaj": "Giriş başarılı"})");
    const UserModel user = UserModel::fromJson(full);
    QCOMPARE(QString::fromStdString(*user.Token), QStringLiteral("t0k"));
    QVERIFY(user.SonGuncellenmeZamani.isUtc);
    // The fraction .5 is half a second, hence 500000 microseconds and not 5.
    QCOMPARE(user.SonGuncellenmeZamani.microsecond, 500000);
    QCOMPARE(user.YetkiList.size(), std::size_t(1));
    QCOMPARE(user.YetkiList[0].Suid, qint64(5));
    QVERIFY(!user.Sifre);
    const Json written = user.toJson();
    // Compares decoded records and so says nothing about member order; the text comparison below
    // covers that for the nested entries.
    QVERIFY(UserModel::fromJson(written) == user);
    const QString permissions = QString::fromUtf8(
        R"([{"KontrolNoktasiId":4,"KontrolNoktasiAdi":"Kapı","Suid":5,"BasariDurumu":false,)"
        R"("Mesaj":"m"}])");
    QCOMPARE(QString::fromStdString(written["YetkiList"].dump()), permissions);
}

// BasariDurumu, Mesaj and KayitNo are checked as strictly as in an event, with no conversions.
void TestRecords::uploadResponse_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("success") << R"({"BasariDurumu":true,"Mesaj":"ok","KayitNo":12})"
                             << "ok";
    // A refusal by the service is still a well-formed answer: decoding succeeds and the caller
    // learns of the refusal from BasariDurumu. Unknown members such as Extra are ignored.
    QTest::newRow("refused photo decodes")
        << R"({"BasariDurumu":false,"Mesaj":"not a JPEG","KayitNo":0,"Extra":1})"
        << "ok";
    QTest::newRow("KayitNo missing") << R"({"BasariDurumu":true,"Mesaj":"ok"})"
                                     << "type";
    QTest::newRow("KayitNo null") << R"({"BasariDurumu":true,"Mesaj":"ok","KayitNo":null})"
                                  << "type";
    QTest::newRow("KayitNo real") << R"({"BasariDurumu":true,"Mesaj":"ok","KayitNo":12.0})"
                                  << "type";
    // Null is not accepted for this Mesaj, whereas the user record writes its own unset Mesaj as
    // null.
    QTest::newRow("Mesaj null") << R"({"BasariDurumu":true,"Mesaj":null,"KayitNo":1})"
                                << "type";
    QTest::newRow("BasariDurumu number") << R"({"BasariDurumu":1,"Mesaj":"","KayitNo":1})"
                                         << "type";
    // The right values in the right order do not help; they must be named members of an object.
    QTest::newRow("not an object") << R"([true,"ok",1])"
                                   << "type";
}

void TestRecords::uploadResponse() {
    QFETCH(QString, body);
    QFETCH(QString, outcome);
    QCOMPARE(outcomeOf([&] { PhotoUploadResponse::fromJson(Json::parse(body.toStdString())); }),
             outcome);
}

void TestRecords::uploadRequestFields_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("extension");
    QTest::newRow("plain") << "IMG_0412.jpg"
                           << "jpg";
    QTest::newRow("case kept") << "IMG_0412.JPG"
                               << "JPG";
    QTest::newRow("several dots") << "a.b.jpg"
                                  << "jpg";
    QTest::newRow("no dot") << "photo"
                            << "";
    QTest::newRow("trailing dot") << "photo."
                                  << "";
}

void TestRecords::uploadRequestFields() {
    QFETCH(QString, fileName);
    QFETCH(QString, extension);
    const auto request =
        PhotoUploadRequest::forPhoto(381, "dizin/381", fileName.toStdString(), 4, "QUJDRA==");
    QCOMPARE(QString::fromStdString(request.DosyaAdi), fileName);
    QCOMPARE(QString::fromStdString(request.Uzanti), extension);
    // The one encoded text passed in fills both members, so the photo's data goes into the body
    // twice.
    QCOMPARE(request.ResimByte, request.DosyaBase64);
}

void TestRecords::uploadRequestText() {
    const auto request =
        PhotoUploadRequest::forPhoto(381, "etkinlik/381", "Düğün \"1\".jpeg", 4, "QUJDRA==");
    // Fixes member order, compact form and escaping together: the quotes in the file name get a
    // backslash, while Turkish letters are written as plain UTF-8. The extension comes from the
    // name, and the folder passed second appears as ResimYolu.
    const QString expected =
        QString::fromUtf8(R"({"EtkinlikId":381,"DosyaAdi":"Düğün \"1\".jpeg","FotografBoyutu":4,)"
                          R"("Uzanti":"jpeg","ResimByte":"QUJDRA==","ResimYolu":"etkinlik/381",)"
                          R"("DosyaBase64":"QUJDRA=="})");
    QCOMPARE(QString::fromStdString(request.toJsonText()), expected);
    // Whatever the texts hold, the body is the compact JSON of the same object.
    auto odd = PhotoUploadRequest::forPhoto(-1, "a\\b\n", "t\tab\x01.j\xC3\xA9g", 0, "");
    // Makes ResimByte differ from DosyaBase64 and hold a quote. A toJsonText that wrote one of
    // them for both, or copied this member without escaping it, would fail below.
    odd.ResimByte = "not base64 \"";
    // The generic writer is the reference, so toJsonText must match it byte for byte, including
    // the escapes for the backslash, newline, tab and control character set above, the negative id
    // and the empty data.
    QCOMPARE(QString::fromStdString(odd.toJsonText()), QString::fromStdString(odd.toJson().dump()));
    // Parsing the text back shows it is valid JSON with the same values, not just equal to another
    // text.
    QVERIFY(Json::parse(odd.toJsonText()) == odd.toJson());
}

// The keys are lower case here, unlike those of the other records. An empty password is sent as an
// empty text and not left out or written as null, and the letters outside ASCII stay unescaped.
void TestRecords::loginRequestText() {
    const LoginRequest request{"çağla@örnek.com", ""};
    const QString expected = QString::fromUtf8(R"({"eposta":"çağla@örnek.com","sifre":""})");
    QCOMPARE(QString::fromStdString(request.toJson().dump()), expected);
}

// Runs the tests without creating an application object, which suffices because nothing here needs
// an event loop.
QTEST_APPLESS_MAIN(TestRecords)
#include "tst_records.moc"
