pragma Singleton

import QtQuick

// The app's colours and sizes, in one place for every view: a navy bar and orange marks on a
// light page.
QtObject {
    // ---- colours ----
    readonly property color primary: "#1D3557"
    readonly property color primaryLight: "#457B9D"
    readonly property color accent: "#F4A261"
    readonly property color textOnPrimary: "white"
    readonly property color page: "white"
    readonly property color text: "#1B1B1F"
    readonly property color placeholderText: "#8A8F98"
    readonly property color toolTip: "#2B2D31"
    readonly property color toolTipText: "white"
    readonly property color transparent: "transparent"

    // Fields, tiles and the lines between parts of a page.
    readonly property color fieldBackground: "#F2F3F5"
    readonly property color tileBackground: fieldBackground
    readonly property color divider: "#D9DCE1"
    readonly property color hoverOnPage: "#EEF1F5"
    readonly property color hoverOnPrimary: Qt.rgba(1, 1, 1, 0.12)
    // Over a dark bar or a thumbnail: the progress track, the veil of the photo on its way.
    readonly property color veil: Qt.rgba(1, 1, 1, 0.25)
    readonly property color dropHint: Qt.rgba(primary.r, primary.g, primary.b, 0.12)

    // Quieter texts: notes beside the count, status lines, a tile that is not a photo.
    readonly property color secondaryText: "#5F6670"
    readonly property color noteText: "#5A6472"
    readonly property color tileText: "#3A4049"
    readonly property color tileCaption: "#6B727C"

    // The marks of keyboard focus, on the light page and on the dark bar.
    readonly property color focusRing: primary
    readonly property color focusRingOnPrimary: accent

    readonly property color scrollHandle: "#A3A9B2"
    readonly property color scrollHandleHovered: secondaryText
    readonly property color scrollHandlePressed: primary
    readonly property color scrollTrackHovered: hoverOnPage

    // Failures and the run's report.
    readonly property color alert: "#D32F2F"
    readonly property color reportAlert: "#B71C1C"
    readonly property color linkDown: "#B3261E"
    readonly property color reportText: "#202020"
    readonly property color reportFailedBackground: "#FDECEA"
    readonly property color reportBackground: "#EAF4EC"

    // ---- sizes ----
    readonly property int headingFontSize: 28
    readonly property int countFontSize: 26
    readonly property int titleFontSize: 20
    readonly property int emptyStateFontSize: 18
    readonly property int tileTitleFontSize: 17
    readonly property int bodyFontSize: 15
    readonly property int statusFontSize: 14
    readonly property int noteFontSize: 13
    readonly property int tileTextFontSize: 12
    readonly property int tileCaptionFontSize: 11

    readonly property int topBarHeight: 72
    readonly property int barButtonSize: 40
    readonly property int iconSize: 24
    readonly property int badgeSize: 24
    readonly property real controlRadius: 6
    readonly property real fieldRadius: 8
    readonly property real cardRadius: 5
    readonly property real focusRingRadius: 8
    readonly property int focusRingWidth: 2
    // How far the ring stands outside its control.
    readonly property int focusRingGap: 3
}
