import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Screens
import BusApp.Texts
import "../../platform"

// The operator's offers: a banner, the company chips and a two-column grid
// of the booking controller's filtered offers; a tile opens its details.
AppPage {
    id: page
    objectName: "offerPage"

    OfferPageState {
        id: pageState
    }

    header: ToolBar {
        Material.background: "white"
        RowLayout {
            anchors.fill: parent
            ToolButton {
                Accessible.onPressAction: clicked()
                objectName: "offerBackButton"
                // Mirrored by its glyph, not by a flip: a flipped button is reported off screen.
                text: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                font.family: "Material Icons"
                font.capitalization: Font.MixedCase
                font.pixelSize: 24
                Material.foreground: "black"
                Accessible.name: Strings.buttonTextNameBack
                onClicked: Navigator.back()
            }
            Label {
                Layout.fillWidth: true
                text: Strings.keyOffer
                color: "black"
                font.pixelSize: 20
                elide: Text.ElideRight
            }
        }
    }

    Flickable {
        id: scroller
        objectName: "offerScroll"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 16

            Image {
                objectName: "offerBanner"
                Layout.fillWidth: true
                Layout.preferredHeight: width / 3
                source: "qrc:/assets/images/banner.jpeg"
                fillMode: Image.PreserveAspectCrop
                sourceSize.width: 1200
                clip: true
            }

            Label {
                objectName: "availableOffersHeading"
                text: Strings.keyAvailableOffers
                font.pixelSize: 18
                font.bold: true
                color: "#2C3E50"
            }

            ListView {
                id: chips
                objectName: "companyChips"
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                model: pageState.chips
                delegate: AbstractButton {
                    id: chip
                    required property var modelData
                    required property int index
                    objectName: "companyChip" + index
                    height: 36
                    width: chipLabel.implicitWidth + 32
                    checkable: false
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modelData.label
                    Accessible.checked: modelData.selected
                    focusPolicy: Qt.StrongFocus
                    Accessible.onPressAction: clicked()
                    Accessible.onToggleAction: clicked()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: pageState.selectCompany(modelData.companyId)
                    // A chip reached by Tab past the strip's edge comes into view.
                    onActiveFocusChanged: if (activeFocus) chips.positionViewAtIndex(index, ListView.Contain)
                    background: Rectangle {
                        radius: 18
                        color: chip.modelData.selected ? "#3498DB" : "white"
                        border.width: chip.visualFocus ? 2 : 1
                        border.color: chip.visualFocus ? "#2C3E50" : (chip.modelData.selected ? "#3498DB" : "#DDDDDD")
                    }
                    contentItem: Label {
                        id: chipLabel
                        text: chip.modelData.label
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: chip.modelData.selected ? "white" : "#2C3E50"
                        font.bold: chip.modelData.selected
                    }
                }
            }

            GridLayout {
                id: grid
                objectName: "offersGrid"
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 12
                rowSpacing: 12
                Repeater {
                    model: pageState.offers
                    delegate: ItemDelegate {
                        id: tile
                        required property var modelData
                        required property int index
                        objectName: "offerTile" + index
                        Layout.fillWidth: true
                        Layout.preferredWidth: (grid.width - grid.columnSpacing) / 2
                        // At least the design's height, taller where the texts
                        // wrap (Arabic ones run to two lines): nothing is cut
                        // off at the foot. The row's tiles keep one height.
                        Layout.preferredHeight: Math.max(230, implicitHeight)
                        Layout.fillHeight: true
                        padding: 0
                        focusPolicy: Qt.StrongFocus
                        Accessible.name: modelData.title.length > 0 ? modelData.title : modelData.description
                        Accessible.onPressAction: clicked()
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        onClicked: pageState.openOffer(modelData.index)
                        // A tile reached by Tab below the fold scrolls into view.
                        onActiveFocusChanged: {
                            if (!activeFocus)
                                return
                            const top = mapToItem(column, 0, 0).y + column.y
                            if (top < scroller.contentY)
                                scroller.contentY = top - 8
                            else if (top + height > scroller.contentY + scroller.height)
                                scroller.contentY = Math.min(top + height + 8 - scroller.height,
                                                             Math.max(0, scroller.contentHeight - scroller.height))
                        }
                        background: Rectangle {
                            radius: 12
                            color: "white"
                            border.width: tile.visualFocus ? 2 : 1
                            border.color: tile.visualFocus ? "#3498DB" : "#E0E0E0"
                        }
                        contentItem: ColumnLayout {
                            spacing: 4
                            Image {
                                Layout.fillWidth: true
                                Layout.preferredHeight: 120
                                source: tile.modelData.image
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                                clip: true
                                sourceSize.width: 400
                            }
                            Label {
                                objectName: "offerTileCompany" + tile.index
                                Layout.fillWidth: true
                                Layout.leftMargin: 8
                                Layout.rightMargin: 8
                                visible: tile.modelData.companyName.length > 0
                                text: tile.modelData.companyName
                                color: "#3498DB"
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Label {
                                objectName: "offerTileTitle" + tile.index
                                Layout.fillWidth: true
                                Layout.leftMargin: 8
                                Layout.rightMargin: 8
                                text: tile.modelData.title
                                font.bold: true
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Label {
                                objectName: "offerDiscount" + tile.modelData.index
                                visible: text !== ""
                                Layout.fillWidth: true
                                Layout.leftMargin: 8
                                Layout.rightMargin: 8
                                text: tile.modelData.discountText
                                color: "#388E3C"
                                font.bold: true
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                maximumLineCount: 2
                            }
                            Label {
                                objectName: "offerTileDescription" + tile.index
                                Layout.fillWidth: true
                                Layout.leftMargin: 8
                                Layout.rightMargin: 8
                                Layout.bottomMargin: 8
                                text: tile.modelData.description
                                color: "#616161"
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                maximumLineCount: 2
                            }
                            Item { Layout.fillHeight: true }
                        }
                    }
                }
            }
        }
    }
}
