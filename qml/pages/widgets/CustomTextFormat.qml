import QtQuick
import QtQuick.Controls

// A fare-summary row: the key in bold black, then " : " and the value (two
// lines at most), sharing the width two to one.
Item {
    id: row
    property string keyText
    property string valueText
    readonly property real innerWidth: Math.max(0, width - 30)
    implicitWidth: 300
    implicitHeight: Math.max(key.implicitHeight, value.implicitHeight)

    Label {
        id: key
        objectName: "keyText"
        anchors.left: parent.left
        anchors.leftMargin: 10
        width: row.innerWidth * 2 / 3
        text: row.keyText
        color: "#000000"
        font.weight: Font.Bold
        wrapMode: Text.Wrap
    }
    Label {
        id: value
        objectName: "valueText"
        anchors.left: key.right
        width: row.innerWidth / 3
        text: " : " + row.valueText
        maximumLineCount: 2
        wrapMode: Text.Wrap
        elide: Text.ElideRight
    }
}
