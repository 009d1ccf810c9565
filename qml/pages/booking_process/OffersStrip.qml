import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Texts

// The offers strip of the home page, and the pre-fill of the search form
// from an applied offer, once after the page's first frame; the home page
// runs the search (without saving it) on searchRequested.
ColumnLayout {
    id: root
    objectName: "offersStrip"
    property QtObject source: Controllers.findByName("OffersStrip")
    property bool prefillDone: false
    signal searchRequested()

    visible: source !== null && source.count > 0
    spacing: 12

    Connections {
        target: root.Window.window
        enabled: !root.prefillDone
        function onFrameSwapped() {
            root.prefillDone = true
            if (root.source && root.source.prefillAndAsk())
                root.searchRequested()
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: Strings.keyOffer
            font.pixelSize: 18
            font.bold: true
            color: "#2C3E50"
        }
        Button {
            Accessible.onPressAction: clicked()
            objectName: "offersViewAll"
            flat: true
            text: Strings.keyViewAll
            Material.foreground: Material.primary
            Accessible.name: text
            onClicked: root.source.viewAll()
        }
    }

    ListView {
        id: strip
        objectName: "offersList"
        Layout.fillWidth: true
        Layout.preferredHeight: 180
        orientation: ListView.Horizontal
        spacing: 16
        clip: true
        model: root.source ? root.source.offers : []
        delegate: AbstractButton {
            id: offerCard
            Accessible.onPressAction: clicked()
            required property var modelData
            required property int index
            objectName: "offerCard" + index
            width: 280
            height: 180
            Accessible.name: modelData.description
            onClicked: root.source.openOffer(modelData.index)
            // A card reached by Tab past the strip's edge comes into view.
            onActiveFocusChanged: if (activeFocus) strip.positionViewAtIndex(index, ListView.Contain)
            background: Rectangle {
                radius: 16
                color: "#2C3E50"
                clip: true
                // Whole: an offer's image carries its own headline ("EGP 50
                // OFF"), which cropping to the card would cut. Only the width
                // is asked for, so a drawing keeps its proportions.
                Image {
                    objectName: "offerImage" + offerCard.index
                    anchors.fill: parent
                    source: offerCard.modelData.image
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    sourceSize.width: offerCard.modelData.hasImage ? 560 : 300
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 16
                    color: "#4D000000"
                }
            }
            contentItem: Item {
                Label {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 16
                    text: offerCard.modelData.description
                    color: "white"
                    font.bold: true
                    font.pixelSize: 16
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    anchors.margins: 16
                    width: code.implicitWidth + 16
                    height: code.implicitHeight + 8
                    radius: 8
                    color: "#E6FFFFFF"
                    Label {
                        id: code
                        anchors.centerIn: parent
                        text: offerCard.modelData.codeText
                        color: "black"
                        font.bold: true
                        font.pixelSize: 12
                    }
                }
            }
        }
    }
}
