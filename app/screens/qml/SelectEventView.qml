import QtQuick
import QtQuick.Controls

Item {
    id: page
    objectName: "selectEventView"
    Label { text: i18n.translate("selectEvent.selectEvent"); font.pixelSize: 28 }
}
