import QtQuick
import QtQuick.Controls
import Snapvane

// A single-line field with the toolkit's edit menu on the right button. A secret field offers
// only paste and select-all: its text never leaves it through the clipboard.
TextField {
    id: field

    property bool secret: false

    selectByMouse: true
    // The placeholder names the field for assistive tools, also once text hides it. The
    // description carries it too: the bridge leaves a password field's name empty.
    Accessible.name: placeholderText
    Accessible.description: placeholderText
    leftPadding: 12
    rightPadding: 12
    topPadding: 10
    bottomPadding: 10
    background: Rectangle {
        radius: Theme.fieldRadius
        color: Theme.fieldBackground
        border.color: field.activeFocus ? field.palette.highlight : Theme.divider
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: editMenu.popup()
    }

    Menu {
        id: editMenu
        objectName: "editMenu"
        MenuItem {
            objectName: "cutItem"
            text: qsTranslate("QLineEdit", "Cu&t").replace("&", "")
            visible: !field.secret
            height: visible ? implicitHeight : 0
            enabled: field.selectedText.length > 0
            onTriggered: field.cut()
        }
        MenuItem {
            objectName: "copyItem"
            text: qsTranslate("QLineEdit", "&Copy").replace("&", "")
            visible: !field.secret
            height: visible ? implicitHeight : 0
            enabled: field.selectedText.length > 0
            onTriggered: field.copy()
        }
        MenuItem {
            objectName: "pasteItem"
            text: qsTranslate("QLineEdit", "&Paste").replace("&", "")
            enabled: field.canPaste
            onTriggered: field.paste()
        }
        MenuItem {
            objectName: "selectAllItem"
            text: qsTranslate("QLineEdit", "Select All")
            onTriggered: field.selectAll()
        }
    }
}
