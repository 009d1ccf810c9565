import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import BusApp.Platform

// A dialog requested from C++ through MessageHost.
OverlayPopup {
    id: dialog
    objectName: "messageDialog"
    required property int dialogKey
    readonly property var content: MessageHost.dialog(dialogKey)

    title: content.title || ""
    // The app's alerts draw their title in their frame.
    readerTitle: title !== "" ? title
                              : (content.contentProperties && content.contentProperties.title) || ""

    contentItem: ColumnLayout {
        spacing: 12
        Label {
            objectName: "messageDialogText"
            Layout.fillWidth: true
            visible: text !== ""
            text: dialog.content.message || ""
            wrapMode: Text.Wrap
        }
        Loader {
            Layout.fillWidth: true
            active: !!dialog.content.contentSource && dialog.content.contentSource.toString() !== ""
            Component.onCompleted: if (active) setSource(dialog.content.contentSource, dialog.content.contentProperties)
        }
    }

    footer: DialogButtonBox {
        // The app's own alerts draw their buttons in their frame: no empty
        // button bar under them.
        visible: count > 0
        Repeater {
            model: dialog.content.buttons || []
            delegate: Button {
                Accessible.onPressAction: clicked()
                required property int index
                required property string modelData
                objectName: "dialogButton" + index
                text: modelData
                flat: !(dialog.content.primary && dialog.content.primary[index])
                Accessible.name: modelData
                DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
                onClicked: MessageHost.pressDialogButton(dialog.dialogKey, index)
            }
        }
    }
}
