import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import "../../platform"

// The check-out screen: the hold's countdown, the boarding and dropping
// points, the passengers, the fare summary and the pay button. The page
// state (CheckOutScreenState) holds every rule; this file only draws it.
AppPage {
    id: page
    objectName: "checkOutScreen"

    required property QtObject pageState
    // As the seat page handed them over.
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
                text: "arrow_back_ios_new"
                font.family: "Material Icons"
                font.capitalization: Font.MixedCase
                font.pixelSize: 22
                Material.foreground: "black"
                Accessible.name: qsTr("Back")
                onClicked: if (page.st) page.st.back()
                Keys.onReturnPressed: clicked()
                transform: Scale {
                    origin.x: 24
                    xScale: page.LayoutMirroring.enabled ? -1 : 1
                }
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
                    LayoutMirroring.enabled: false
                    Accessible.name: text
                }
            }
        }
    }

    Flickable {
        id: body
        objectName: "checkOutBody"
        anchors.fill: parent
        anchors.bottomMargin: payBar.height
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
                    anchors.fill: parent
                    anchors.margins: 8
                    text: page.st ? page.st.holdWarning : ""
                    color: "#D50000"
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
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
                    ComboBox {
                        id: boarding
                        objectName: "boardingStandPoint"
                        Layout.fillWidth: true
                        model: page.st ? page.st.boardingItems : []
                        textRole: "text"
                        valueRole: "index"
                        currentIndex: page.st ? page.st.boardingShown : -1
                        displayText: currentIndex < 0 ? (page.st ? page.st.boardingLabel : "") : currentText
                        font.pixelSize: 12
                        Accessible.name: page.st ? page.st.boardingLabel : ""
                        onActivated: index => page.st.chooseBoarding(index)
                    }
                    Label {
                        Layout.topMargin: 7
                        text: page.st ? page.st.droppingCaption : ""
                        color: "#757575"
                        font.pixelSize: 14
                    }
                    ComboBox {
                        objectName: "droppingStandPoint"
                        Layout.fillWidth: true
                        model: page.st ? page.st.droppingItems : []
                        textRole: "text"
                        valueRole: "index"
                        currentIndex: page.st ? page.st.droppingShown : -1
                        displayText: currentIndex < 0 ? (page.st ? page.st.droppingLabel : "") : currentText
                        font.pixelSize: 12
                        Accessible.name: page.st ? page.st.droppingLabel : ""
                        onActivated: index => page.st.chooseDropping(index)
                    }
                }
            }

            Label {
                objectName: "checkOutPassengersHeading"
                text: page.st ? page.st.passengersHeading : ""
                font.pixelSize: 18
                font.bold: true
                color: "#212121"
                Accessible.name: text
            }
            ItemDelegate {
                objectName: "checkOutPassengers"
                visible: page.st ? page.st.passengerSummary !== "" : false
                Layout.fillWidth: true
                text: page.st ? page.st.passengerSummary : ""
                icon.name: ""
                Accessible.name: text
                focusPolicy: Qt.StrongFocus
                onClicked: page.st.addMembers()
                Keys.onReturnPressed: clicked()
                background: Rectangle {
                    radius: 8
                    color: "white"
                    border.color: parent.activeFocus ? page.primary : "#E0E0E0"
                    border.width: parent.activeFocus ? 2 : 1
                }
            }
            Button {
                objectName: "checkOutAddMember"
                visible: page.st ? page.st.passengerSummary === "" : false
                Layout.preferredWidth: 180
                Layout.preferredHeight: 40
                text: page.st ? page.st.addMemberText : ""
                Accessible.name: text
                onClicked: page.st.addMembers()
                Keys.onReturnPressed: clicked()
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
                            Layout.fillWidth: true
                            implicitHeight: modelData.divider ? 10 : line.implicitHeight
                            Rectangle {
                                visible: fareRow.modelData.divider === true
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width
                                height: 1.5
                                color: "#BDBDBD"
                            }
                            Label {
                                id: line
                                objectName: "fareRow" + fareRow.index
                                visible: fareRow.modelData.divider !== true
                                width: parent.width
                                text: fareRow.modelData.value
                                      ? "<b>" + fareRow.modelData.key + "</b> : " + fareRow.modelData.value
                                      : fareRow.modelData.key
                                textFormat: Text.StyledText
                                font.pixelSize: fareRow.modelData.value ? 14 : 16
                                font.weight: fareRow.modelData.value ? Font.Normal : Font.Light
                                color: "#DD000000"
                                wrapMode: Text.Wrap
                                Accessible.name: fareRow.modelData.key + " " + (fareRow.modelData.value || "")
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
            anchors.centerIn: parent
            visible: page.st ? page.st.busy : false
            running: visible
        }
        Button {
            objectName: "checkOutPayButton"
            anchors.fill: parent
            anchors.margins: 12
            visible: page.st ? !page.st.busy : false
            highlighted: true
            Material.accent: page.primary
            text: page.st ? page.st.payLabel : ""
            icon.source: ""
            Accessible.name: text
            onClicked: page.st.pay()
            Keys.onReturnPressed: clicked()
        }
    }
}
