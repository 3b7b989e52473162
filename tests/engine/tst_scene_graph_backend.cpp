// Which renderer Qt Quick gets: the software one where OpenGL would run on the CPU anyway.

#include "snapvane/scene_graph_backend.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

using snapvane::engine::chooseSceneGraphBackend;
using snapvane::engine::isSoftwareRasterizer;
using snapvane::engine::openGlRenderer;

class TestSceneGraphBackend : public QObject {
    Q_OBJECT
  private slots:
    void rasterizerNames_data() {
        QTest::addColumn<QByteArray>("renderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("Mesa llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
        QTest::newRow("Mesa softpipe") << QByteArray("softpipe") << true;
        QTest::newRow("Mesa classic swrast") << QByteArray("Software Rasterizer") << true;
        QTest::newRow("Windows fallback") << QByteArray("GDI Generic") << true;
        QTest::newRow("Intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
        // Built with LLVM, yet a graphics processor.
        QTest::newRow("AMD radeonsi")
            << QByteArray("AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49)") << false;
        QTest::newRow("NVIDIA") << QByteArray("NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2") << false;
        QTest::newRow("virtio with host 3D") << QByteArray("virgl (NVIDIA GeForce RTX 3070)")
                                             << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void rasterizerNames() {
        QFETCH(QByteArray, renderer);
        QFETCH(bool, software);
        QCOMPARE(isSoftwareRasterizer(renderer), software);
    }

    // The session's X server has no graphics processor behind it: its OpenGL is Mesa's CPU
    // rasteriser, so a window must come up with Qt Quick's software renderer and still draw.
    void windowOnThisServerRendersInSoftware() {
        if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ||
            !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
            QSKIP("a backend is named in the environment");
        const std::optional<QByteArray> renderer = openGlRenderer();
        QVERIFY(renderer);
        if (!isSoftwareRasterizer(*renderer))
            QSKIP(qPrintable("this X server renders with " + *renderer));

        chooseSceneGraphBackend();
        QQuickWindow window;
        window.setColor(QColor(0x1D, 0x35, 0x57));
        window.resize(64, 48);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.rendererInterface() != nullptr);
        QCOMPARE(window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        const QImage frame = window.grabWindow();
        QCOMPARE(frame.pixelColor(10, 10), QColor(0x1D, 0x35, 0x57));
    }
};

QTEST_MAIN(TestSceneGraphBackend)
#include "tst_scene_graph_backend.moc"
