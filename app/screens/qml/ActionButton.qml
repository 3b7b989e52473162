import QtQuick
import QtQuick.Controls
import Snapvane

// Every button of ours: Enter and Return press it as Space does, the pointer turns into a hand
// over it, a ring marks it once the keyboard reaches it, and an assistive tool's press clicks it.
Button {
    id: control

    // Dark on the light page; the accent on the dark top bar.
    property color focusRingColor: Theme.focusRing

    // Qt's own press action left some buttons unclicked on the accessibility bus; every button of
    // ours takes the action through clicked() with a handler of its own. The click runs once the
    // action is answered: the tool gives up waiting after a moment, and a press that opens the
    // next page can take longer than that on a busy machine.
    Accessible.onPressAction: Deferred.call(control.clicked)
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    FocusRing { border.color: control.focusRingColor }
}
