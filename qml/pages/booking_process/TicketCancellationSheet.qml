import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Texts
import BusApp.Platform
import "../../platform"

// Cancels one ticket: the fee and refund preview, a note, the confirmation
// (checked again by the service before it is sent) and the result. Every
// step and rule is TicketCancellationSheet's in C++; this file draws it.
BottomSheet {
    id: root
    objectName: "ticketCancellationSheet"
    readerTitle: Strings.ticketsCancelTitle
    required property QtObject sheet
    // A tap outside does not close it; only its buttons and back do.
    closePolicy: Popup.NoAutoClose
    height: parent ? parent.height * 0.88 : 600
    background: Item {}

    readonly property int step: sheet ? sheet.step : 0
    readonly property bool busy: sheet !== null && sheet.submitting
    // Each step shows controls of its own (none while the preview loads):
    // when the one with the keyboard is gone, the new step's first takes it.
    onStepChanged: if (opened) Qt.callLater(function () { if (contentItem) TabOrder.takeKeyboard(contentItem.parent) })

    // The amount at the end of the row, always whole; the name takes what
    // the amount leaves and wraps. Anchored rather than laid out: a row
    // layout kept the width of the dash shown before the amount arrived,
    // and cut the amount at the edge.
    component AmountRow: Item {
        id: amountRow
        property string label
        property string value
        Layout.fillWidth: true
        implicitHeight: Math.max(name.implicitHeight, amount.implicitHeight)
        Label {
            id: name
            anchors.left: parent.left
            anchors.right: amount.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: amountRow.label
            color: "#616161"
            wrapMode: Text.Wrap
        }
        Label {
            id: amount
            objectName: amountRow.objectName + "Value"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: amountRow.value
            font.bold: true
        }
    }

    contentItem: Rectangle {
        color: "white"
        radius: 20
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 20
            color: "white"
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 8

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 40; height: 4; radius: 2
                color: "#BDBDBD"
            }
            RowLayout {
                Layout.fillWidth: true
                Label {
                    objectName: "cancelSheetTitle"
                    Layout.fillWidth: true
                    text: Strings.ticketsCancelTitle
                    font.bold: true
                    font.pixelSize: 18
                }
                ToolButton {
                    Accessible.onPressAction: clicked()
                    objectName: "cancelSheetClose"
                    visible: root.step !== 0 && root.step !== 3
                    text: "close"
                    font.family: "Material Icons"
                    font.capitalization: Font.MixedCase
                    font.pixelSize: 22
                    Accessible.name: Strings.ticketsCancelKeepBooking
                    onClicked: root.sheet.close()
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: "#E0E0E0" }

            // Loading.
            BusyIndicator {
                objectName: "cancelSheetLoading"
                visible: root.step === 0
                running: visible
                Layout.alignment: Qt.AlignCenter
                Layout.fillHeight: true
            }

            // Preview and fee updated.
            ScrollView {
                objectName: "cancelSheetPreview"
                visible: root.step === 1 || root.step === 2
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                ColumnLayout {
                    width: parent.width
                    spacing: 10
                    Label {
                        objectName: "feeUpdatedTitle"
                        visible: root.step === 2
                        text: Strings.ticketsCancelFeeUpdatedTitle
                        font.bold: true
                        font.pixelSize: 16
                        color: "#D32F2F"
                    }
                    Label {
                        visible: root.step === 2
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: Strings.ticketsCancelFeeUpdatedBody
                    }
                    AmountRow { objectName: "amountPaidRow"; label: Strings.ticketsCancelAmountPaid; value: root.sheet ? root.sheet.ticketAmount : "" }
                    AmountRow { objectName: "cancelFeeRow"; label: Strings.ticketsCancelFee; value: root.sheet ? root.sheet.cancelFee : "" }
                    AmountRow { objectName: "refundRow"; label: Strings.ticketsCancelRefund; value: root.sheet ? root.sheet.refundAmount : "" }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: Strings.ticketsCancelDisclaimer
                        color: "#9E9E9E"
                        font.pixelSize: 12
                    }
                    Label {
                        visible: root.sheet !== null && root.sheet.policyText !== ""
                        text: Strings.keyPolicy
                        font.bold: true
                    }
                    Repeater {
                        objectName: "cancelPolicyRows"
                        model: root.sheet ? root.sheet.policyRows : []
                        delegate: AmountRow {
                            required property var modelData
                            required property int index
                            objectName: "cancelPolicyRow" + index
                            label: modelData.label
                            value: modelData.value
                        }
                    }
                    NoteArea {
                        id: note
                        objectName: "cancelNote"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 72
                        placeholderText: Strings.keyCancelNoteHint
                        Accessible.name: Strings.keyCancelNoteHint
                        wrapMode: TextEdit.Wrap
                    }
                    Button {
                        Accessible.onPressAction: clicked()
                        objectName: "keepBookingButton"
                        Layout.fillWidth: true
                        flat: true
                        enabled: !root.busy
                        text: Strings.ticketsCancelKeepBooking
                        Accessible.name: text
                        onClicked: root.sheet.close()
                    }
                    Button {
                        Accessible.onPressAction: clicked()
                        objectName: "confirmCancelButton"
                        Layout.fillWidth: true
                        enabled: !root.busy
                        Material.background: "#D32F2F"
                        Material.foreground: "white"
                        text: root.busy ? "" : (root.step === 2 ? Strings.ticketsCancelConfirmFinal : Strings.ticketsCancelConfirmBtn)
                        Accessible.name: root.step === 2 ? Strings.ticketsCancelConfirmFinal : Strings.ticketsCancelConfirmBtn
                        onClicked: root.sheet.confirm(note.text)
                        BusyIndicator {
                            anchors.centerIn: parent
                            width: 24; height: 24
                            visible: root.busy
                            running: visible
                            Material.accent: "white"
                        }
                    }
                }
            }

            // Success.
            ColumnLayout {
                objectName: "cancelSheetSuccess"
                visible: root.step === 3
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 10
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "check_circle"
                    font.family: "Material Icons"
                    font.pixelSize: 56
                    color: "#4CAF50"
                    Accessible.ignored: true
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: Strings.ticketsCancelSuccessTitle
                    font.bold: true
                    font.pixelSize: 18
                }
                AmountRow { objectName: "resultFeeRow"; label: Strings.ticketsCancelFee; value: root.sheet ? root.sheet.resultFee : "" }
                AmountRow { objectName: "resultRefundRow"; label: Strings.ticketsCancelRefund; value: root.sheet ? root.sheet.resultRefund : "" }
                AmountRow {
                    objectName: "resultRefundStatusRow"
                    visible: root.sheet !== null && root.sheet.resultRefundStatus !== ""
                    label: Strings.ticketsCancelRefundStatus
                    value: root.sheet ? root.sheet.resultRefundStatus : ""
                }
                Item { Layout.fillHeight: true }
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "cancelSuccessDone"
                    Layout.fillWidth: true
                    highlighted: true
                    text: Strings.ticketsCancelDone
                    Accessible.name: text
                    onClicked: root.sheet.done()
                }
            }

            // Error.
            ColumnLayout {
                objectName: "cancelSheetError"
                visible: root.step === 4
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 10
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "error"
                    font.family: "Material Icons"
                    font.pixelSize: 56
                    color: "#F44336"
                    Accessible.ignored: true
                }
                Label {
                    objectName: "cancelErrorText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: root.sheet ? root.sheet.errorMessage : ""
                }
                Item { Layout.fillHeight: true }
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "cancelErrorDone"
                    Layout.fillWidth: true
                    text: Strings.ticketsCancelDone
                    Accessible.name: text
                    onClicked: root.sheet.close()
                }
            }
        }
    }
}
