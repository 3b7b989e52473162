import QtQuick
import QtQuick.Controls
import Snapvane

// The root for the whole run: one page at a time, each change sliding in from the right.
Item {
    id: root

    palette.window: Theme.page
    palette.base: Theme.page
    palette.text: Theme.text
    palette.windowText: Theme.text
    palette.button: Theme.primary
    palette.buttonText: Theme.textOnPrimary
    palette.highlight: Theme.primary
    palette.highlightedText: Theme.textOnPrimary
    palette.placeholderText: Theme.placeholderText
    palette.toolTipBase: Theme.toolTip
    palette.toolTipText: Theme.toolTipText

    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
        // The keyboard belongs to the page shown; each page says which of its controls starts.
        focus: true
        initialItem: "qrc:/snapvane/Snapvane/LoginView.qml"

        // iOS-style push: the new page slides in from the right over the old one, which drifts
        // a third of the way left and dims.
        replaceEnter: Transition {
            XAnimator { from: stack.width; to: 0; duration: 350; easing.type: Easing.OutCubic }
        }
        replaceExit: Transition {
            XAnimator { from: 0; to: -stack.width / 3; duration: 350; easing.type: Easing.OutCubic }
            OpacityAnimator { from: 1; to: 0.6; duration: 350 }
        }
    }

    // Pages ask for the next page through this function; the history always holds one page.
    function replacePage(url, properties) {
        stack.replace(null, url, properties || {})
    }
}
