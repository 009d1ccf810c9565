import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Texts
import "../../platform"

// What the seat images mean.
BottomSheet {
    id: sheet
    objectName: "seatInfoSheet"
    readerTitle: title
    // {title, image} in the legend's order.
    property var entries: []
    property string title

    height: parent ? Math.min(parent.height * 0.85, column.implicitHeight + 40) : 400
    background: Item {}

    contentItem: Rectangle {
        color: "#F5F7FA"
        radius: 20
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 20
            color: parent.color
        }
        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.preferredWidth: 40 }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: sheet.title
                    font.pixelSize: 20
                    font.bold: true
                }
                ToolButton {
                    objectName: "seatInfoCloseButton"
                    text: "close"
                    font.family: "Material Icons"
                    font.capitalization: Font.MixedCase
                    font.pixelSize: 22
                    Accessible.name: Strings.keyClose
                    Accessible.onPressAction: clicked()
                    onClicked: sheet.dismiss()
                }
            }
            Rectangle {
                Layout.fillWidth: true
                height: 1
                color: "#E0E0E0"
            }
            GridLayout {
                id: legendGrid
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 12
                rowSpacing: 12
                Repeater {
                    model: sheet.entries
                    delegate: RowLayout {
                        required property var modelData
                        required property int index
                        objectName: "seatLegend_" + index
                        // Both columns alike: a long title in one must not
                        // squeeze the other's words apart.
                        Layout.fillWidth: true
                        Layout.preferredWidth: (legendGrid.width - legendGrid.columnSpacing) / 2
                        spacing: 8
                        Image {
                            source: modelData.image
                            sourceSize.width: 40
                            sourceSize.height: 40
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            Accessible.ignored: true
                        }
                        Label {
                            objectName: "seatLegendLabel_" + index
                            Layout.fillWidth: true
                            text: modelData.title
                            font.pixelSize: 14
                            maximumLineCount: 3
                            // Between words only; a word too long for its
                            // column is set smaller rather than split.
                            wrapMode: Text.WordWrap
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 10
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }
}
