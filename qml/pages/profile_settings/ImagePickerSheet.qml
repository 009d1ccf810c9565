import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Texts
import "../../platform"

// Where the new profile photo comes from: the camera or the gallery. Each
// entry closes the sheet first, then asks the picker.
BottomSheet {
    id: sheet
    objectName: "imagePickerSheet"
    readerTitle: Strings.keyProfilePhoto
    required property QtObject pageState

    height: parent ? Math.min(parent.height, column.implicitHeight + 32) : 240

    function choose(source) {
        const state = sheet.pageState
        sheet.dismiss()
        state.pickImage(source)
    }

    component SourceEntry: ItemDelegate {
        Accessible.onPressAction: clicked()
        focusPolicy: Qt.StrongFocus
        id: entry
        property string glyph
        property string note
        Layout.fillWidth: true
        Accessible.name: text
        Accessible.description: note
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        contentItem: RowLayout {
            spacing: 16
            Label {
                text: entry.glyph
                font.family: "Material Icons"
                font.pixelSize: 26
                color: entry.Material.primary
                Accessible.ignored: true
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    Layout.fillWidth: true
                    text: entry.text
                    font.pixelSize: 16
                }
                Label {
                    Layout.fillWidth: true
                    visible: entry.note !== ""
                    text: entry.note
                    color: "#9E9E9E"
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    contentItem: Rectangle {
        color: "white"
        radius: 20
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 20
            color: "white"
        }
        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 16
            spacing: 4
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 40
                height: 4
                radius: 2
                color: "#E0E0E0"
            }
            SourceEntry {
                objectName: "pickFromCamera"
                glyph: "photo_camera"
                text: Strings.keyCamera
                note: sheet.pageState && !sheet.pageState.cameraAvailable ? sheet.pageState.cameraUnavailableNote : ""
                onClicked: sheet.choose(0)
            }
            SourceEntry {
                objectName: "pickFromGallery"
                glyph: "photo_library"
                text: Strings.keyGallery
                onClicked: sheet.choose(1)
            }
        }
    }
}
