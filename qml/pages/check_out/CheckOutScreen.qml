import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Texts
import "../../platform"

// The check-out screen: the hold's countdown, the boarding and dropping
// points, the passengers, the fare summary and the pay button. The page
// state (CheckOutScreenState) holds every rule; this file only draws it.
AppPage {
    id: page
    objectName: "checkOutScreen"

    required property QtObject pageState
    // As the seat page handed them over (the state holds its own copies).
    property QtObject paymentPlugin: null
    property var trip: ({})
    property var seatBookingData: ({})
    readonly property color primary: Material.primary
    readonly property QtObject st: pageState

    header: ToolBar {
        Material.background: "white"
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "checkOutBackButton"
                // Mirrored by its glyph, not by a flip: a flipped button is reported off screen.
                text: page.LayoutMirroring.enabled ? "arrow_forward_ios" : "arrow_back_ios_new"
                font.family: "Material Icons"
                font.capitalization: Font.MixedCase
                font.pixelSize: 22
                Material.foreground: "black"
                Accessible.name: Strings.keyBack
                Accessible.onPressAction: clicked()
                onClicked: if (page.st) page.st.back()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
            Label {
                objectName: "checkOutTitle"
                Layout.fillWidth: true
                text: page.st ? page.st.title : ""
                font.pixelSize: 18
                font.bold: true
                color: "black"
                elide: Text.ElideRight
                Accessible.name: text
            }
            Rectangle {
                objectName: "checkOutHoldBadge"
                visible: page.st ? page.st.holdBadge !== "" : false
                Layout.rightMargin: 12
                Layout.leftMargin: 12
                implicitWidth: badgeText.implicitWidth + 16
                implicitHeight: 30
                radius: 10
                color: "white"
                border.color: page.primary
                Label {
                    id: badgeText
                    anchors.centerIn: parent
                    text: page.st ? page.st.holdBadge : ""
                    color: page.primary
                    font.bold: true
                    // The countdown reads left to right in both languages.
                    LayoutMirroring.enabled: false
                    Accessible.name: text
                }
            }
        }
    }

    BusyIndicator {
        objectName: "checkOutProfileLoading"
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -payBar.height / 2
        visible: page.st ? !page.st.profileReady : true
        running: visible
        Accessible.name: Strings.loading
    }

    Flickable {
        id: body
        objectName: "checkOutBody"
        anchors.fill: parent
        anchors.bottomMargin: payBar.height
        visible: page.st ? page.st.profileReady : false
        contentHeight: column.implicitHeight + 32
        clip: true

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: body.width - 32
            spacing: 10

            Rectangle {
                objectName: "checkOutHoldWarning"
                visible: page.st ? page.st.holdWarning !== "" : false
                Layout.fillWidth: true
                implicitHeight: warning.implicitHeight + 16
                radius: 16
                color: "#FFEBEE"
                Label {
                    id: warning
                    objectName: "checkOutHoldWarningText"
                    anchors.fill: parent
                    anchors.margins: 8
                    text: page.st ? page.st.holdWarning : ""
                    color: "#FF5252"
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignHCenter
                    Accessible.name: text
                }
            }

            Rectangle {
                objectName: "boardingAndDroppingSection"
                visible: page.st ? page.st.showStands : false
                Layout.fillWidth: true
                implicitHeight: stands.implicitHeight + 10
                radius: 10
                color: "white"
                ColumnLayout {
                    id: stands
                    anchors.fill: parent
                    anchors.margins: 5
                    spacing: 5
                    Label {
                        text: page.st ? page.st.boardingCaption : ""
                        color: "#757575"
                        font.pixelSize: 14
                    }
                    StandPicker {
                        objectName: "boardingStandPoint"
                        items: page.st ? page.st.boardingItems : []
                        shown: page.st ? page.st.boardingShown : -1
                        label: page.st ? page.st.boardingLabel : ""
                        onChosen: index => page.st.chooseBoarding(index)
                    }
                    Label {
                        Layout.topMargin: 7
                        text: page.st ? page.st.droppingCaption : ""
                        color: "#757575"
                        font.pixelSize: 14
                    }
                    StandPicker {
                        objectName: "droppingStandPoint"
                        items: page.st ? page.st.droppingItems : []
                        shown: page.st ? page.st.droppingShown : -1
                        label: page.st ? page.st.droppingLabel : ""
                        onChosen: index => page.st.chooseDropping(index)
                    }
                }
            }

            // The passengers card while passengers are named, else the Add Member button.
            Rectangle {
                objectName: "checkOutPassengersCard"
                visible: page.st ? page.st.passengerSummary !== "" : false
                Layout.fillWidth: true
                implicitHeight: passengersColumn.implicitHeight + 20
                radius: 10
                color: "white"
                ColumnLayout {
                    id: passengersColumn
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 8
                    Label {
                        objectName: "checkOutPassengersHeading"
                        text: page.st ? page.st.passengersHeading : ""
                        font.pixelSize: 18
                        font.bold: true
                        color: "#212121"
                        Accessible.name: text
                    }
                    ItemDelegate {
                        id: passengersRow
                        objectName: "checkOutPassengers"
                        Layout.fillWidth: true
                        focusPolicy: Qt.StrongFocus
                        Accessible.name: (page.st ? page.st.passengersHeading : "") + ": "
                                         + (page.st ? page.st.passengerSummary : "")
                        Accessible.onPressAction: clicked()
                        onClicked: page.st.addMembers()
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        background: Rectangle {
                            radius: 8
                            color: "white"
                            border.color: passengersRow.activeFocus ? page.primary : "#E0E0E0"
                            border.width: passengersRow.activeFocus ? 2 : 1
                        }
                        contentItem: RowLayout {
                            spacing: 10
                            Label {
                                text: "person"
                                font.family: "Material Icons"
                                font.pixelSize: 22
                                color: page.primary
                                Accessible.ignored: true
                            }
                            Label {
                                objectName: "checkOutPassengerSummary"
                                Layout.fillWidth: true
                                text: page.st ? page.st.passengerSummary : ""
                                font.pixelSize: 15
                                color: "#212121"
                                elide: Text.ElideRight
                            }
                            Label {
                                text: "arrow_forward_ios"
                                font.family: "Material Icons"
                                font.pixelSize: 16
                                color: "#757575"
                                Accessible.ignored: true
                                transform: Scale {
                                    origin.x: 8
                                    xScale: page.LayoutMirroring.enabled ? -1 : 1
                                }
                            }
                        }
                    }
                }
            }
            Button {
                objectName: "checkOutAddMember"
                visible: page.st ? page.st.passengerSummary === "" : false
                Layout.preferredWidth: 180
                Layout.preferredHeight: 40
                Layout.alignment: Qt.AlignHCenter
                text: page.st ? page.st.addMemberText : ""
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: page.st.addMembers()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }

            Rectangle {
                objectName: "fareSummerySection"
                Layout.fillWidth: true
                implicitHeight: fares.implicitHeight + 20
                radius: 10
                color: "white"
                ColumnLayout {
                    id: fares
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 6
                    Repeater {
                        model: page.st ? page.st.fareRows : []
                        delegate: Item {
                            id: fareRow
                            required property var modelData
                            required property int index
                            readonly property bool divider: modelData.divider === true
                            readonly property bool heading: !divider && !modelData.value
                            Layout.fillWidth: true
                            implicitHeight: divider ? 10 : line.implicitHeight + (heading ? 4 : 0)
                            Rectangle {
                                visible: fareRow.divider
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width
                                height: 1.5
                                color: "#BDBDBD"
                            }
                            Label {
                                id: line
                                objectName: "fareRow" + fareRow.index
                                visible: !fareRow.divider
                                // Anchored and aligned to the leading side, so
                                // the summary mirrors in Arabic whatever each
                                // row's own text begins with.
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.leftMargin: fareRow.heading ? 8 : 0
                                horizontalAlignment: Text.AlignLeft
                                text: fareRow.divider ? ""
                                      : (fareRow.heading ? fareRow.modelData.key
                                                         : "<b>" + fareRow.modelData.key + "</b> : " + fareRow.modelData.value)
                                textFormat: fareRow.heading ? Text.PlainText : Text.StyledText
                                font.pixelSize: fareRow.heading ? 16 : 14
                                // No light face for Arabic: its letters would not join.
                                font.weight: fareRow.heading && Qt.application.layoutDirection !== Qt.RightToLeft
                                             ? Font.Light : Font.Normal
                                color: "#DD000000"
                                wrapMode: Text.Wrap
                                Accessible.name: fareRow.divider ? ""
                                                 : (fareRow.heading ? fareRow.modelData.key
                                                                    : fareRow.modelData.key + " : " + fareRow.modelData.value)
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: payBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 76
        color: "white"
        BusyIndicator {
            objectName: "checkOutBusy"
            anchors.centerIn: parent
            visible: page.st ? page.st.busy : false
            running: visible
            Accessible.name: Strings.loading
        }
        Button {
            id: payButton
            objectName: "checkOutPayButton"
            anchors.fill: parent
            anchors.margins: 12
            visible: page.st ? !page.st.busy : false
            // Waits for the profile: it says who is signed in.
            enabled: page.st ? page.st.profileReady : false
            highlighted: true
            Material.accent: page.primary
            text: page.st ? page.st.payLabel : ""
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: page.st.pay()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            contentItem: RowLayout {
                spacing: 6
                Item { Layout.fillWidth: true }
                Label {
                    text: "done_all"
                    font.family: "Material Icons"
                    font.pixelSize: 30
                    color: "white"
                    Accessible.ignored: true
                }
                Label {
                    text: payButton.text
                    font.pixelSize: 16
                    font.bold: true
                    color: "white"
                    Accessible.ignored: true
                }
                Item { Layout.fillWidth: true }
            }
        }
    }
}
