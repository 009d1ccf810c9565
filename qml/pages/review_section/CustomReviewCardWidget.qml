import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Texts

// One review: its name, date, rating and comment as the service gave them.
Rectangle {
    id: card
    property var review: ({})
    implicitHeight: rows.implicitHeight + 24
    radius: 12
    color: "white"
    border.color: "#14000000"

    component Row2: RowLayout {
        property string key
        property string value
        property string valueName
        width: rows.width
        Label { text: parent.key; color: "#757575"; Layout.preferredWidth: 96 }
        Label {
            objectName: parent.valueName
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: parent.value
        }
    }

    Column {
        id: rows
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 6
        Row2 { key: Strings.name; value: card.review.name || ""; valueName: card.objectName + "Name" }
        Row2 { key: "Date"; value: card.review.date || ""; valueName: card.objectName + "Date" }
        Row2 { key: "Rating"; value: card.review.rating || ""; valueName: card.objectName + "Rating" }
        Rectangle { width: parent.width; height: 1; color: Material.primary }
        Row2 { key: "Comments"; value: card.review.comment || ""; valueName: card.objectName + "Comment" }
    }
}
