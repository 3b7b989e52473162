import QtQuick
import QtQuick.Controls
import Snapvane

// What the last run or the QR export has to report: the summary line, the refused and skipped
// photos with why, a notice, and Upload remaining after a run that did not finish.
Rectangle {
    id: reportPanel
    objectName: "reportPanel"

    required property UploadViewModel viewModel
    visible: !reportPanel.viewModel.uploading && reportColumn.hasContent
    implicitHeight: reportColumn.implicitHeight + 20
    color: reportPanel.viewModel.runError.length > 0 || reportPanel.viewModel.refusedPhotos.count > 0
           ? Theme.reportFailedBackground : Theme.reportBackground
    Accessible.role: Accessible.Pane
    Accessible.name: App.i18n.translate("uploadView.report")

    Column {
        id: reportColumn
        readonly property bool hasContent: reportPanel.viewModel.runSummary.length > 0 || reportPanel.viewModel.refusedPhotos.count > 0
                                           || reportPanel.viewModel.skippedPhotos.count > 0 || reportPanel.viewModel.notice.length > 0
        anchors { left: parent.left; right: closeReport.left; top: parent.top; margins: 10; leftMargin: 16 }
        spacing: 4

        // A summary of a run that went wrong is read out as an alert; a clean one as plain text.
        AlertLine {
            objectName: "runSummary"
            Accessible.role: reportPanel.viewModel.runError.length > 0 ? Accessible.AlertMessage : Accessible.StaticText
            visible: text.length > 0
            width: parent.width
            text: reportPanel.viewModel.runSummary
            color: reportPanel.viewModel.runError.length > 0 ? Theme.reportAlert : Theme.reportText
            font.bold: true
            wrapMode: Text.Wrap
        }
        AlertLine {
            objectName: "refusedHeading"
            visible: reportPanel.viewModel.refusedPhotos.count > 0
            text: App.i18n.translate("uploadView.refusedPhotos") + " " + reportPanel.viewModel.refusedPhotos.count
            color: Theme.reportAlert
            font.bold: true
        }
        Repeater {
            model: reportPanel.viewModel.refusedPhotos
            Label {
                required property string name
                required property string detail
                width: parent ? parent.width : 0
                text: "• " + name + " — " + detail
                wrapMode: Text.Wrap
            }
        }
        Label {
            objectName: "skippedHeading"
            visible: reportPanel.viewModel.skippedPhotos.count > 0
            text: App.i18n.translate("uploadView.skippedPhotos") + " " + reportPanel.viewModel.skippedPhotos.count
            font.bold: true
        }
        Repeater {
            model: reportPanel.viewModel.skippedPhotos
            Label {
                required property string name
                required property string detail
                width: parent ? parent.width : 0
                text: "• " + name + " — " + detail
                wrapMode: Text.Wrap
            }
        }
        Label {
            objectName: "notice"
            visible: text.length > 0
            width: parent.width
            text: reportPanel.viewModel.notice
            wrapMode: Text.Wrap
        }
        ActionButton {
            objectName: "reportUploadRemaining"
            visible: reportPanel.viewModel.reportOffersRemaining
            text: reportPanel.viewModel.uploadRemainingText
            font.pixelSize: Theme.bodyFontSize
            onClicked: reportPanel.viewModel.startUploadRemaining()
        }
    }
    FlatButton {
        id: closeReport
        objectName: "closeReportButton"
        anchors { right: parent.right; top: parent.top; margins: 6 }
        implicitWidth: 28
        implicitHeight: 28
        text: App.i18n.translate("uploadView.closeReport")
        contentItem: Label {
            text: "×"
            font.pixelSize: Theme.titleFontSize
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
        onClicked: reportPanel.viewModel.dismissReport()
        ToolTip.visible: hovered || visualFocus
        ToolTip.text: text
        ToolTip.delay: 500
    }
}
