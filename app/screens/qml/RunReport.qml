import QtQuick
import QtQuick.Controls
import Snapvane

// What the last run or the QR export has to report: the summary line, the refused and skipped
// photos with why, a notice, and Upload remaining after a run that did not finish.
Rectangle {
    id: reportPanel
    objectName: "reportPanel"

    required property UploadViewModel viewModel
    visible: !viewModel.uploading && reportColumn.hasContent
    implicitHeight: reportColumn.implicitHeight + 20
    color: viewModel.runError.length > 0 || viewModel.refusedPhotos.length > 0 ? "#FDECEA" : "#EAF4EC"
    Accessible.role: Accessible.Pane
    Accessible.name: i18n.translate("uploadView.report")

    Column {
        id: reportColumn
        readonly property bool hasContent: viewModel.runSummary.length > 0 || viewModel.refusedPhotos.length > 0
                                           || viewModel.skippedPhotos.length > 0 || viewModel.notice.length > 0
        anchors { left: parent.left; right: closeReport.left; top: parent.top; margins: 10; leftMargin: 16 }
        spacing: 4

        // A summary of a run that went wrong is read out as an alert; a clean one as plain text.
        AlertLine {
            objectName: "runSummary"
            Accessible.role: viewModel.runError.length > 0 ? Accessible.AlertMessage : Accessible.StaticText
            visible: text.length > 0
            width: parent.width
            text: viewModel.runSummary
            color: viewModel.runError.length > 0 ? "#B71C1C" : "#202020"
            font.bold: true
            wrapMode: Text.Wrap
        }
        AlertLine {
            objectName: "refusedHeading"
            visible: viewModel.refusedPhotos.length > 0
            text: i18n.translate("uploadView.refusedPhotos") + " " + viewModel.refusedPhotos.length
            color: "#B71C1C"
            font.bold: true
        }
        Repeater {
            model: viewModel.refusedPhotos
            Label {
                required property var modelData
                width: reportColumn.width
                text: "• " + modelData.name + " — " + modelData.message
                wrapMode: Text.Wrap
            }
        }
        Label {
            objectName: "skippedHeading"
            visible: viewModel.skippedPhotos.length > 0
            text: i18n.translate("uploadView.skippedPhotos") + " " + viewModel.skippedPhotos.length
            font.bold: true
        }
        Repeater {
            model: viewModel.skippedPhotos
            Label {
                required property var modelData
                width: reportColumn.width
                text: "• " + modelData.name + " — " + modelData.reason
                wrapMode: Text.Wrap
            }
        }
        Label {
            objectName: "notice"
            visible: text.length > 0
            width: parent.width
            text: viewModel.notice
            wrapMode: Text.Wrap
        }
        Button {
            objectName: "reportUploadRemaining"
            Accessible.onPressAction: Qt.callLater(clicked)
            visible: viewModel.reportOffersRemaining
            text: viewModel.uploadRemainingText
            font.pixelSize: 15
            onClicked: viewModel.startUploadRemaining()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }
    AbstractButton {
        id: closeReport
        objectName: "closeReportButton"
        Accessible.onPressAction: Qt.callLater(clicked)
        anchors { right: parent.right; top: parent.top; margins: 6 }
        implicitWidth: 28
        implicitHeight: 28
        text: i18n.translate("uploadView.closeReport")
        contentItem: Label {
            text: "×"
            font.pixelSize: 20
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        onClicked: viewModel.dismissReport()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        FocusRing { }
        ToolTip.visible: hovered || visualFocus
        ToolTip.text: text
        ToolTip.delay: 500
    }
}
