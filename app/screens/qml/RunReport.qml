import QtQuick
import QtQuick.Controls
import Snapvane

// What the last run or the QR export has to report: the summary line, the refused and skipped
// photos with why, photos lost on their way (found stored, or in doubt with Send again), a
// photos with why, copies of photos already uploaded under another name with Send anyway, a
// notice, and Upload remaining after a run that did not finish.
Rectangle {
    id: reportPanel
    objectName: "reportPanel"

    required property UploadViewModel viewModel
    readonly property UploadSession session: reportPanel.viewModel.session
    visible: !reportPanel.session.progress.uploading && reportColumn.hasContent
    implicitHeight: reportColumn.implicitHeight + 20
    color: reportPanel.session.runError.length > 0 || reportPanel.session.refusedRows.count > 0
           || reportPanel.session.inDoubtRows.count > 0
           ? Theme.reportFailedBackground : Theme.reportBackground
    Accessible.role: Accessible.Pane
    Accessible.name: App.i18n.translate("uploadView.report")

    Column {
        id: reportColumn
        readonly property bool hasContent: reportPanel.session.runSummary.length > 0 || reportPanel.session.refusedRows.count > 0
                                           || reportPanel.session.skippedRows.count > 0 || reportPanel.viewModel.notice.length > 0
                                           || reportPanel.session.inDoubtRows.count > 0 || reportPanel.session.settledRows.count > 0
                                           || reportPanel.session.skippedRows.count > 0 || reportPanel.session.duplicateRows.count > 0
                                           || reportPanel.viewModel.notice.length > 0
        anchors { left: parent.left; right: closeReport.left; top: parent.top; margins: 10; leftMargin: 16 }
        spacing: 4

        // A summary of a run that went wrong is read out as an alert; a clean one as plain text.
        AlertLine {
            objectName: "runSummary"
            Accessible.role: reportPanel.session.runError.length > 0 ? Accessible.AlertMessage : Accessible.StaticText
            visible: text.length > 0
            width: parent.width
            text: reportPanel.session.runSummary
            color: reportPanel.session.runError.length > 0 ? Theme.reportAlert : Theme.reportText
            font.bold: true
            wrapMode: Text.Wrap
        }
        AlertLine {
            objectName: "refusedHeading"
            visible: reportPanel.session.refusedRows.count > 0
            text: App.i18n.translate("uploadView.refusedPhotos") + " " + reportPanel.session.refusedRows.count
            color: Theme.reportAlert
            font.bold: true
        }
        Repeater {
            model: reportPanel.session.refusedRows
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
            visible: reportPanel.session.skippedRows.count > 0
            text: App.i18n.translate("uploadView.skippedPhotos") + " " + reportPanel.session.skippedRows.count
            font.bold: true
        }
        Repeater {
            model: reportPanel.session.skippedRows
            Label {
                required property string name
                required property string detail
                width: parent ? parent.width : 0
                text: "• " + name + " — " + detail
                wrapMode: Text.Wrap
            }
        }
        AlertLine {
            objectName: "inDoubtHeading"
            visible: reportPanel.session.inDoubtRows.count > 0
            text: App.i18n.translate("uploadView.inDoubtPhotos") + " " + reportPanel.session.inDoubtRows.count
            color: Theme.reportAlert
            font.bold: true
        }
        Repeater {
            model: reportPanel.session.inDoubtRows
            Label {
                required property string name
                required property string detail
                width: parent ? parent.width : 0
                text: "• " + name + " — " + detail
                wrapMode: Text.Wrap
            }
        }
        ActionButton {
            objectName: "reportSendAgain"
            visible: reportPanel.session.inDoubtRows.count > 0
            text: App.i18n.translate("uploadView.sendAgain").arg(reportPanel.session.inDoubtRows.count)
            font.pixelSize: Theme.bodyFontSize
            onClicked: reportPanel.viewModel.sendAgain()
        }
        Label {
            objectName: "settledHeading"
            visible: reportPanel.session.settledRows.count > 0
            text: App.i18n.translate("uploadView.settledPhotos") + " " + reportPanel.session.settledRows.count
            font.bold: true
        }
        Repeater {
            model: reportPanel.session.settledRows
            Label {
                required property string name
                required property string detail
                width: parent ? parent.width : 0
                text: "• " + name + " — " + detail
                wrapMode: Text.Wrap
            }
        }
        Label {
            objectName: "duplicateHeading"
            visible: reportPanel.session.duplicateRows.count > 0
            text: App.i18n.translate("uploadView.duplicatePhotos") + " " + reportPanel.session.duplicateRows.count
            font.bold: true
        }
        Repeater {
            model: reportPanel.session.duplicateRows
            Label {
                required property string name
                required property string detail
                width: parent ? parent.width : 0
                text: "• " + name + " — " + detail
                wrapMode: Text.Wrap
            }
        }
        ActionButton {
            objectName: "reportSendDuplicates"
            visible: reportPanel.session.reportOffersDuplicates
            text: reportPanel.viewModel.sendDuplicatesText
            font.pixelSize: Theme.bodyFontSize
            Accessible.name: text
            Accessible.description: App.i18n.translate("uploadView.sendDuplicatesDescription")
            onClicked: reportPanel.viewModel.sendDuplicates()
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
            visible: reportPanel.session.reportOffersRemaining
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
