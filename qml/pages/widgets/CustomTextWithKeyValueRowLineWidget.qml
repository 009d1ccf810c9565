import QtQuick
import QtQuick.Controls

// A review-card row: the key in bold black, then " :  " and the value (two
// lines at most), sharing the width one to two.
Item {
    id: row
    property string keyText
    property string valueText
    readonly property real innerWidth: Math.max(0, width - 10)
    implicitWidth: 300
    implicitHeight: Math.max(key.implicitHeight, value.implicitHeight) + 6

    Label {
        id: key
        objectName: "keyText"
        anchors.left: parent.left
        anchors.leftMargin: 10
        y: 3
        width: row.innerWidth / 3
        text: row.keyText
        color: "#000000"
        font.weight: Font.Bold
        wrapMode: Text.Wrap
    }
    Label {
        id: value
        objectName: "valueText"
        anchors.left: key.right
        y: 3
        width: row.innerWidth * 2 / 3
        text: " :  " + row.valueText
        maximumLineCount: 2
        wrapMode: Text.Wrap
        elide: Text.ElideRight
    }
}
