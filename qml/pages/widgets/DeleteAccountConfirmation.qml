import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Texts

// The confirmation dialog's content: the warning, the reason, the tick that
// says it cannot be undone, and the two buttons; delete waits for the tick.
ColumnLayout {
    id: content
    objectName: "deleteAccountConfirmation"
    property QtObject pageState
    property string reasonText
    spacing: 12

    Label {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: Strings.keyDeleteAccountWarning
        font.pixelSize: 13
        font.weight: Font.Medium
        wrapMode: Text.Wrap
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: reasonColumn.implicitHeight + 20
        radius: 8
        color: "#FFF3E0"
        border.color: "#FF9800"
        ColumnLayout {
            id: reasonColumn
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 4
            Label {
                Layout.fillWidth: true
                text: Strings.keyReasonForDeletion
                color: "#757575"
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "confirmationReason"
                Layout.fillWidth: true
                text: content.reasonText
                font.pixelSize: 14
                font.weight: Font.Medium
                wrapMode: Text.Wrap
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 4
        CheckBox {
            Accessible.onPressAction: toggle()
            Accessible.onToggleAction: toggle()
            id: tick
            objectName: "undoneWarningCheckBox"
            checked: content.pageState ? content.pageState.confirmed : false
            Accessible.name: Strings.keyUndoneActionWarning
            onCheckedChanged: if (content.pageState) content.pageState.confirmed = checked
        }
        Label {
            Layout.fillWidth: true
            text: Strings.keyUndoneActionWarning
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        Button {
            Accessible.onPressAction: clicked()
            objectName: "cancelDeletionButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            flat: true
            text: Strings.keyCancel
            Material.foreground: "#757575"
            Accessible.name: text
            background: Rectangle {
                radius: 12
                color: "transparent"
                border.width: parent.visualFocus ? 2 : 1
                border.color: "#9E9E9E"
            }
            onClicked: content.pageState.cancelConfirmation()
        }
        Button {
            Accessible.onPressAction: clicked()
            id: deleteButton
            objectName: "permanentlyDeleteButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            enabled: content.pageState ? content.pageState.confirmed : false
            text: Strings.keyPermanentlyDelete
            Accessible.name: text
            contentItem: Label {
                text: deleteButton.text
                color: "white"
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 9
            }
            background: Rectangle {
                radius: 12
                readonly property color accent: AppRoot.redAccentColor
                color: deleteButton.enabled ? accent : Qt.rgba(accent.r, accent.g, accent.b, 0.5)
                border.width: deleteButton.visualFocus ? 2 : 0
                border.color: "#B71C1C"
            }
            onClicked: content.pageState.confirmDeletion()
        }
    }
}
