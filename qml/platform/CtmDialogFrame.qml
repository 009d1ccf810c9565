import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import BusApp.Theme

// The common frame of the app's alert dialogs, shown as the content of a
// MessageDialog: optional icon badge, title, message or custom content, and
// the button row in reading order. Buttons report to CtmAlertDialog, which
// closes the dialog before it runs the button's action.
ColumnLayout {
    id: frame
    objectName: "ctmDialogFrame"

    property int token: -1
    property string title: ""
    property string message: ""
    property string icon: ""
    property color iconColor: "transparent"
    property var buttons: []
    property bool equalWidth: true
    property url customSource: ""
    property var customProperties: ({})
    property int enterDuration: 300
    // What Enter in a field of the dialog presses (KeyActivation): the last
    // filled button, the one that goes on.
    property Item defaultButton: null

    // Dialogs live in the window's overlay, outside the mirrored page tree:
    // the row takes the app's reading direction itself.
    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    spacing: 14
    opacity: 0
    Component.onCompleted: opacity = 1
    Behavior on opacity {
        NumberAnimation { duration: frame.enterDuration; easing.type: Easing.OutCubic }
    }

    Rectangle {
        objectName: "ctmDialogIcon"
        visible: frame.icon !== ""
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 64
        implicitHeight: 64
        radius: 32
        color: Qt.rgba(frame.iconColor.r, frame.iconColor.g, frame.iconColor.b, 0.1)
        Label {
            anchors.centerIn: parent
            text: frame.icon
            font.family: "Material Icons"
            Accessible.ignored: true
            font.capitalization: Font.MixedCase
            font.pixelSize: 36
            color: frame.iconColor
        }
    }

    Label {
        objectName: "ctmDialogTitle"
        visible: text !== ""
        Layout.fillWidth: true
        text: frame.title
        font.bold: true
        font.pixelSize: 20
        color: "#DD000000"
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    Label {
        objectName: "ctmDialogMessage"
        visible: text !== ""
        Layout.fillWidth: true
        text: frame.message
        color: "#9E9E9E"
        font.pixelSize: 15
        // Every line centred on its own, in either language.
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    Loader {
        objectName: "ctmDialogCustomContent"
        Layout.fillWidth: true
        active: frame.customSource.toString() !== ""
        Component.onCompleted: if (active) setSource(frame.customSource, frame.customProperties)
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 6
        spacing: 12
        Repeater {
            model: frame.buttons
            delegate: Button {
                id: button
                Accessible.onPressAction: clicked()
                required property int index
                required property var modelData
                objectName: "ctmDialogButton" + index
                text: modelData.label
                Accessible.name: modelData.label
                Layout.fillWidth: frame.equalWidth
                // Equal shares: every button grows from the same width.
                Layout.preferredWidth: frame.equalWidth ? 1 : implicitWidth
                Layout.minimumWidth: frame.equalWidth ? 0 : implicitWidth
                implicitHeight: 46
                contentItem: Label {
                    text: button.text
                    color: button.modelData.textColor
                    font.bold: button.modelData.bold
                    font.pixelSize: 16
                    // A long label shrinks to fit instead of wrapping.
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 8
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight // only below the smallest size
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 10
                    color: button.modelData.style === "outlined" ? "transparent" : button.modelData.color
                    border.width: button.modelData.style === "outlined" ? 1 : 0
                    border.color: button.modelData.color
                    opacity: button.down ? 0.8 : 1
                }
                onClicked: CtmAlertDialog.press(frame.token, index)
                Component.onCompleted: if (modelData.style !== "outlined") frame.defaultButton = button
            }
        }
    }
}
