/*
 * Builds a test executable whose class declares no test slots.
 */
#include <QtTest>
class TestQrPicture : public QObject {
    Q_OBJECT
};
QTEST_GUILESS_MAIN(TestQrPicture)
#include "tst_qr_picture.moc"
