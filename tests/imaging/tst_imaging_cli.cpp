// snapvane-cli prepare and qr, run as processes: exit codes, messages, and that output files
// hold exactly the library's bytes or do not exist at all.
#include "imaging_fixtures.h"

#include "app/imaging/photo_preparation.h"
#include "app/qr/qr_picture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace snapvane::imaging;
using namespace snapvane::imaging::testing;
namespace fs = std::filesystem;

namespace {

// The default of -1 equals none of the exit codes the tables expect, so a run that never finished
// cannot pass for a result.
struct Run {
    int exitCode = -1;
    QString errors;
};

// SNAPVANE_CLI must expand to a string literal, since QStringLiteral takes nothing else. The call
// blocks until the program has ended, so callers can look at its output files right away.
Run runCli(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(SNAPVANE_CLI), args);
    // The wait of up to two minutes also fails when the program could not be started; both cases
    // return the default Run with -1.
    if (!process.waitForFinished(120000))
        return {};
    // After a crash exitCode() has no meaning, so it is used only for a normal exit.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

// All files the tests create live in dir_, which is deleted together with the test object. Tests
// share it, so each one uses output names of its own.
class TestImagingCli : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }
    fs::path fsPath(const QString& name) const { return fs::path(path(name).toStdString()); }

  private slots:
    // Qt Test calls this once before the other slots, and the prepare tests rely on these three
    // photos. One is a JPEG tagged with orientation 6, one is plain text and one holds PNG data
    // under a .jpg name.
    void initTestCase() {
        JpegOptions options;
        options.app1.push_back(exifBlock(6, false));
        writeFile(fsPath("turned.jpg"), encodeJpeg(photoPixels(900, 600), options));
        writeFile(fsPath("notes.jpg"), std::vector<std::uint8_t>{'n', 'o', 't', 'e', 's'});
        writeFile(fsPath("picture.jpg"), encodePng(noisePixels(30, 20)));
    }

    void prepareWritesTheUploadBytes_data() {
        QTest::addColumn<QString>("photo");
        QTest::newRow("JPEG turned by EXIF") << QStringLiteral("turned.jpg");
        QTest::newRow("PNG named .jpg") << QStringLiteral("picture.jpg");
    }
    void prepareWritesTheUploadBytes() {
        QFETCH(QString, photo);
        const QString output = path(QStringLiteral("prepared.jpg"));
        // The old file is larger than the prepared photo, so bytes left behind it would show up in
        // the comparison below.
        writeFile(output.toStdString(), std::vector<std::uint8_t>(3'000'000, 7)); // replaced
        const Run run = runCli({QStringLiteral("prepare"), path(photo), output});
        QCOMPARE(run.exitCode, 0);
        // The expected bytes come from the library in this process. Dereferencing needs a photo
        // that decodes, which holds for both rows.
        QVERIFY(readFile(output.toStdString()) == *preparePhoto(fsPath(photo)));
    }

    // The expected codes separate the causes: 1 for a file that cannot be read or written, 2 for a
    // wrong number of arguments, 3 for a photo that is not an image.
    void prepareFailures_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString out = QStringLiteral("failed.jpg");
        QTest::newRow("not an image") << QStringList{QStringLiteral("notes.jpg"), out} << 3
                                      << QStringLiteral("not an image: ");
        QTest::newRow("missing photo") << QStringList{QStringLiteral("missing.jpg"), out} << 1
                                       << QStringLiteral("missing.jpg");
        QTest::newRow("output folder missing")
            << QStringList{QStringLiteral("turned.jpg"), QStringLiteral("no/such/dir/x.jpg")} << 1
            << QStringLiteral("cannot write");
        QTest::newRow("no arguments") << QStringList{} << 2 << QStringLiteral("usage");
        QTest::newRow("one argument")
            << QStringList{QStringLiteral("turned.jpg")} << 2 << QStringLiteral("usage");
        QTest::newRow("three arguments")
            << QStringList{QStringLiteral("turned.jpg"), out, out} << 2 << QStringLiteral("usage");
    }
    void prepareFailures() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // Table cells hold bare names because the temporary folder is known only at run time;
        // path() is applied to photo and output alike.
        QStringList full{QStringLiteral("prepare")};
        for (const QString& a : args)
            full << path(a);
        const Run run = runCli(full);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
        // For a non-image the message must also name the photo with its full path.
        if (exitCode == 3)
            QVERIFY(run.errors.contains(QStringLiteral("not an image: ") + path(args[0])));
        // No other test writes failed.jpg, so its existence would mean that this run left output
        // behind despite failing.
        QVERIFY(!QFile::exists(path(QStringLiteral("failed.jpg"))));
    }

    void qrWritesThePicture() {
        // The dash and the Turkish letters take several bytes in UTF-8, so the pictures agree only
        // if the program turns its argument into the same UTF-8 bytes.
        const QString text = QStringLiteral("https://snapvane.test/e/7 — Yaz Şenliği");
        const QString output = path(QStringLiteral("event_qr.png"));
        QCOMPARE(runCli({QStringLiteral("qr"), QStringLiteral("--text"), text, output}).exitCode,
                 0);
        // The string_view below points into this array, so it must be a named object that outlives
        // the call.
        const QByteArray utf8 = text.toUtf8();
        QVERIFY(readFile(output.toStdString()) == *snapvane::qr::renderQrPng(std::string_view(
                                                      utf8.constData(), std::size_t(utf8.size()))));
    }

    void qrFromFile_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("exitCode");
        // 2953 bytes is the most a QR code holds in byte mode, at version 40 with error correction
        // level L; one byte more must fail with 3.
        QTest::newRow("2953 bytes") << 2953 << 0;
        QTest::newRow("2954 bytes") << 2954 << 3;
    }
    void qrFromFile() {
        QFETCH(int, bytes);
        QFETCH(int, exitCode);
        const QString textFile = path(QStringLiteral("karekod.txt"));
        writeFile(textFile.toStdString(), std::vector<std::uint8_t>(std::size_t(bytes), 'k'));
        const QString output = path(QStringLiteral("file_qr.png"));
        // Both rows use the same output name, so without the removal the picture of the 2953-byte
        // row would make the failing row look as if it had written one.
        QFile::remove(output);
        const Run run =
            runCli({QStringLiteral("qr"), QStringLiteral("--text-file"), textFile, output});
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(QFile::exists(output), exitCode == 0);
        if (exitCode == 0)
            QVERIFY(readFile(output.toStdString()) ==
                    *snapvane::qr::renderQrPng(std::string(std::size_t(bytes), 'k')));
    }

    void qrUsage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        const QString out = QStringLiteral("usage_qr.png");
        QTest::newRow("nothing") << QStringList{} << 2;
        QTest::newRow("no output")
            << QStringList{QStringLiteral("--text"), QStringLiteral("x")} << 2;
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--data"), QStringLiteral("x"), out} << 2;
        QTest::newRow("both sources")
            << QStringList{QStringLiteral("--text"), QStringLiteral("x"),
                           QStringLiteral("--text-file"), QStringLiteral("f"), out}
            << 2;
        // The arguments themselves are well formed here, so the code is 1 for an unreadable file
        // and not 2 for wrong usage.
        QTest::newRow("missing text file")
            << QStringList{QStringLiteral("--text-file"), QStringLiteral("/nonexistent/k.txt"), out}
            << 1;
    }
    void qrUsage() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QStringList full{QStringLiteral("qr")};
        // Only the .png names are moved into the temporary folder; options and texts such as
        // --text or x must reach the program unchanged.
        for (const QString& a : args)
            full << (a.endsWith(QLatin1String(".png")) ? path(a) : a);
        QCOMPARE(runCli(full).exitCode, exitCode);
        QVERIFY(!QFile::exists(path(QStringLiteral("usage_qr.png"))));
    }
};

QTEST_GUILESS_MAIN(TestImagingCli)
#include "tst_imaging_cli.moc"
