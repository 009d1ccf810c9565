import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A location field: the chosen name, or the hint while none is chosen.
AbstractButton {
    id: field
    Accessible.onPressAction: clicked()
    property string name
    property string placeholder
    implicitHeight: 36
    contentItem: RowLayout {
        spacing: 4
        Label {
            objectName: field.objectName + "Text"
            Layout.fillWidth: true
            text: field.name !== "" ? field.name : field.placeholder
            font.pixelSize: 14
            // The light face has no Arabic of its own: the letters its stand-in
            // draws do not join. The hint is regular there.
            font.weight: field.name !== "" ? Font.Medium
                         : Qt.application.layoutDirection === Qt.RightToLeft ? Font.Normal : Font.Light
            color: "#2C3E50"
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Label {
            text: "keyboard_arrow_down"
            font.family: "Material Icons"
            Accessible.ignored: true
            font.capitalization: Font.MixedCase
            font.pixelSize: 22
            color: "#9E9E9E"
        }
    }
}
