import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import BusApp.Texts
import "../../platform"
import "../widgets"

// A bus's photos one under the other, each 185 px high and cropped to fill.
// Images come through the app's cached image loader.
AppPage {
    id: page
    objectName: "photoPage"
    property var images: []

    header: TitleBackBar {
        title: Strings.photoGallery
        bold: true
    }

    Flickable {
        anchors.fill: parent
        contentHeight: card.height + 20
        clip: true

        Rectangle {
            id: card
            objectName: "photoCard"
            x: 10
            y: 10
            width: parent.width - 20
            height: column.implicitHeight + 16
            radius: 5
            color: "white"
            border.color: "#1A9E9E9E"

            Column {
                id: column
                x: 8
                y: 8
                width: parent.width - 16
                Repeater {
                    model: page.images
                    delegate: Item {
                        id: tile
                        required property int index
                        required property string modelData
                        width: column.width
                        height: 185 + 10
                        Rectangle {
                            objectName: "photoTile" + tile.index
                            x: 5
                            y: 5
                            width: parent.width - 10
                            height: 185
                            radius: 5
                            color: "white"
                            border.color: "#14000000"
                            clip: true
                            Accessible.role: Accessible.Graphic
                            Accessible.name: Strings.photoGallery + " " + (tile.index + 1)
                            Image {
                                objectName: "photoImage" + tile.index
                                anchors.fill: parent
                                source: tile.modelData
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                                cache: true
                            }
                        }
                    }
                }
            }
        }
    }
}
