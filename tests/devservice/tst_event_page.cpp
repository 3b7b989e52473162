// The event page of the dev service in a real headless Chromium that trusts the service's CA
// through an NSS database in a throw-away HOME (no certificate check is switched off).
#include "dev_service_process.h"
#include "upload_body.h"

#include <QImage>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using snapvane::testsupport::DevServiceProcess;
using snapvane::testsupport::HttpAnswer;
using namespace devservice_test;

namespace {
// A colour that nothing on the page uses, to find the uploaded photo in the screenshot.
const QColor photoColour(200, 30, 160);
} // namespace

// initTestCase runs before the other slots and leaves the shared state behind: the running
// service, the certificate database in home_ and one uploaded photo. The test functions after it
// only read that state, and each starts its own Chromium process, so they do not depend on each
// other.
class TestEventPage : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<DevServiceProcess> service_;
    QTemporaryDir home_;
    // Both stay -1 until initTestCase has chosen the event and the upload has been accepted.
    // domShowsEvent later expects the record number at the end of the photo's address.
    qint64 uploadedEvent_ = -1;
    qint64 recordNumber_ = -1;

    // Runs headless Chromium on the event page and returns its standard output.
    QByteArray chromium(const QString& url, const QStringList& extra, const QString& home = {},
                        QByteArray* errors = nullptr) {
        // A new profile for each run keeps caches and earlier certificate decisions out of the
        // next one. It is declared before the process object, so the directory is removed only
        // after that object is gone.
        QTemporaryDir profile;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME decides which NSS database Chromium reads: by default the one with the CA in home_,
        // or another directory for the control case.
        env.insert("HOME", home.isEmpty() ? home_.path() : home);
        p.setProcessEnvironment(env);
        // The virtual time budget lets the page's scripts and requests run on for up to 8000
        // virtual milliseconds before the DOM or the picture is taken.
        p.start("chromium",
                QStringList{"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                            "--no-first-run", "--disable-background-networking",
                            "--disable-component-update", "--disable-sync",
                            "--user-data-dir=" + profile.path(), "--virtual-time-budget=8000"} +
                    extra + QStringList{url});
        // The limit is 90 seconds of real time. A browser that hangs is killed and reaped, the
        // caller gets an empty result, and `errors` is left untouched.
        if (!p.waitForFinished(90000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        if (errors)
            *errors = p.readAllStandardError();
        return p.readAllStandardOutput();
    }
    // The event id is in the fragment after '#', which a browser does not send to the server. The
    // page's own script has to read it, so only a browser that runs scripts can show the right
    // event.
    QString pageUrl(qint64 eventId) const {
        return service_->webFrontEndBaseUrl().toString() +
               "#/etkinlik/etkinlikekleguncelle;id=" + QString::number(eventId);
    }

  private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable("chromium").isEmpty() ||
            QStandardPaths::findExecutable("certutil").isEmpty())
            QFAIL("chromium and certutil (libnss3-tools) are needed; run scripts/deps");
        service_ = std::make_unique<DevServiceProcess>();
        QVERIFY2(service_->isReady(), qPrintable(service_->errorText()));

        // Chromium on Linux takes extra trust anchors from the user's NSS database.
        const QString nssDir = home_.filePath(".pki/nssdb");
        // certutil creates the database files but needs the directory to exist. The empty password
        // keeps it from prompting.
        QVERIFY(QDir().mkpath(nssDir));
        QCOMPARE(QProcess::execute("certutil", {"-d", "sql:" + nssDir, "-N", "--empty-password"}),
                 0);
        // The trust flags have three fields, for TLS, e-mail and code signing. "C,," trusts the CA
        // for issuing TLS server certificates and for nothing else.
        QCOMPARE(QProcess::execute("certutil",
                                   {"-d", "sql:" + nssDir, "-A", "-t", "C,,", "-n",
                                    "snapvane-devservice-test-ca", "-i", service_->caFile()}),
                 0);

        // One photo in the demo event that had none.
        const QString token = service_->loginDemo();
        uploadedEvent_ = 3;
        // The event must start empty, because the data row for it expects exactly 0 + 1 = 1 photo.
        QCOMPARE(service_->eventInfo(uploadedEvent_).value("YuklenenResimSayisi").toInteger(), 0);
        // The file name carries markup and Turkish letters on purpose, so that domShowsEvent can
        // check how the page escapes it. The photo is filled with photoColour around a yellow
        // ellipse, which the screenshot test searches for.
        const HttpAnswer upload = service_->send(
            "POST", "api/etkinlikresim/etkinlikresimuncompress",
            uploadBody(uploadedEvent_, "Bahar <b>şenliği</b>.jpg", makeJpeg(640, 480, photoColour)),
            {{"AUTH_TOKEN", token.toUtf8()}});
        const QJsonObject answer = record(upload.body);
        QVERIFY2(answer.value("BasariDurumu").toBool(), upload.body.constData());
        recordNumber_ = answer.value("KayitNo").toInteger();
    }

    void domShowsEvent_data() {
        QTest::addColumn<qint64>("eventId");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("count");
        QTest::newRow("event with the uploaded photo") << qint64(3) << "Spring Team Day 2026" << 1;
        QTest::newRow("Turkish title") << qint64(1)
                                       << QString::fromUtf8("Öğretmenler Günü Şenliği – İzmir "
                                                            "Çiğli Ortaokulu")
                                       << 3;
    }
    void domShowsEvent() {
        QFETCH(qint64, eventId);
        QFETCH(QString, title);
        QFETCH(int, count);
        // The dump is the DOM after the scripts have run, so the checks below see what the page
        // built and not the HTML as it was served.
        const QString dom = QString::fromUtf8(chromium(pageUrl(eventId), {"--dump-dom"}));
        QVERIFY2(dom.contains("<h1 id=\"title\">" + title + "</h1>"), qPrintable(dom.left(2000)));
        QVERIFY(dom.contains(QString("data-count=\"%1\"").arg(count)));
        const auto images = QRegularExpression("<img src=\"([^\"]+)\"").globalMatch(dom);
        QStringList sources;
        for (auto it = images; it.hasNext();)
            sources << it.next().captured(1);
        // The number of images must agree with the data-count attribute checked above. This also
        // stops the function before sources.first() could be called on an empty list.
        QCOMPARE(sources.size(), count);
        for (const QString& src : sources)
            QVERIFY(src.startsWith(service_->webFrontEndBaseUrl().toString() + "photo/"));
        if (eventId == uploadedEvent_) {
            QCOMPARE(sources.first(), service_->webFrontEndBaseUrl().toString() + "photo/" +
                                          QString::number(recordNumber_));
            // The client's file name is shown as text, not taken as markup.
            QVERIFY(dom.contains("Bahar &lt;b&gt;şenliği&lt;/b&gt;.jpg"));
            QVERIFY(!dom.contains("<b>şenliği</b>"));
        }
    }

    void untrustedWithoutTheCa() {
        // Control: the same browser without the CA in its database refuses the page, so the
        // other cases really pass through certificate verification.
        QTemporaryDir emptyHome;
        // A missing title alone would also fit a browser that crashed or timed out with no output.
        // The error text on the error stream shows that the certificate was the reason.
        QByteArray errors;
        const QString dom =
            QString::fromUtf8(chromium(pageUrl(1), {"--dump-dom"}, emptyHome.path(), &errors));
        QVERIFY(!dom.contains("Ortaokulu"));
        QVERIFY2(errors.contains("ERR_CERT_AUTHORITY_INVALID"), errors.right(2000).constData());
    }

    void unknownEventSaysSo() {
        const QString dom = QString::fromUtf8(chromium(pageUrl(987654), {"--dump-dom"}));
        QVERIFY2(dom.contains("There is no event 987654."), qPrintable(dom.left(2000)));
    }

    void screenshotShowsTheUploadedPhoto() {
        const QString artifacts = QStringLiteral(SNAPVANE_TEST_ARTIFACTS);
        QVERIFY(QDir().mkpath(artifacts));
        const QString file = artifacts + "/event_page.png";
        // A picture left by an earlier run would otherwise be loaded and pass when Chromium writes
        // none.
        QFile::remove(file);
        chromium(pageUrl(uploadedEvent_), {"--window-size=1280,800", "--screenshot=" + file});
        QImage shot(file);
        QVERIFY2(!shot.isNull(), qPrintable(file));
        QCOMPARE(shot.size(), QSize(1280, 800));
        // The thumbnail's pixels are there: a block of the photo's own colour.
        int matching = 0;
        // Every second pixel in both directions gives 640 x 400 = 256000 samples, so more than
        // 1000 matches stand for roughly 4000 pixels, about a 64 x 64 block.
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2) {
                const QColor c = shot.pixelColor(x, y);
                // JPEG compression and scaling shift the colour a little, so each channel may be
                // off by up to 23: red 177 to 223, green 7 to 53, blue 137 to 183.
                if (qAbs(c.red() - photoColour.red()) < 24 &&
                    qAbs(c.green() - photoColour.green()) < 24 &&
                    qAbs(c.blue() - photoColour.blue()) < 24)
                    ++matching;
            }
        QVERIFY2(matching > 1000, qPrintable(QString::number(matching)));
    }
};

// A QCoreApplication is enough here: images are drawn in memory and Chromium is headless, so the
// test needs no display.
QTEST_GUILESS_MAIN(TestEventPage)
#include "tst_event_page.moc"
