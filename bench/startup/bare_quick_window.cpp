// The reference of the start-up benchmark: the least a Qt Quick program does to show a frame,
// opened the way snapvane opens its window (same size and place).
#include <QGuiApplication>
#include <QQuickView>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QQuickView view;
    view.setTitle(QStringLiteral("bare"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/bench/Bare.qml")));
    view.setGeometry(10, 10, 1280, 720);
    view.show();
    return QGuiApplication::exec();
}
