import QtQuick
import QtQuick.Controls
import BusApp.Screens

// The white card that holds one of the operator's texts: rounded corners, a
// soft shadow, the text drawn as rich text and its links opened outside the
// app (web, e-mail and phone addresses only).
Item {
    id: card
    property alias html: body.text
    property int radius: 16
    property int inner: 20
    property alias textItem: body
    implicitHeight: body.implicitHeight + 2 * inner

    Rectangle {
        // The shadow, one step below and to the side.
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: card.radius
        color: "#1F000000"
    }
    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: "white"
    }
    Text {
        id: body
        objectName: card.objectName + "Text"
        x: card.inner
        y: card.inner
        width: card.width - 2 * card.inner
        textFormat: Text.RichText
        wrapMode: Text.Wrap
        font.pixelSize: 16
        onLinkActivated: link => ServiceHtml.openLink(link)
        // Links are reached by the pointer; the text itself is read as one block.
        Accessible.role: Accessible.StaticText
        Accessible.name: body.text.replace(/<[^>]*>/g, " ")
    }
}
