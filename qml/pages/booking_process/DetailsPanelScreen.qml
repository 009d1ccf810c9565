import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Screens
import BusApp.Texts
import "../../platform"
import "../review_section"

// One trip's amenities, stops, policy, reviews and photos before booking,
// opened on the tab the info bar's tile names. Reads the trip record only.
AppPage {
    id: page
    objectName: "detailsPanelScreen"

    property var trip: ({})
    property string tripJson
    property int initialTab: 0
    readonly property color accent: "#6293FB"

    background: Rectangle { color: "white" }

    DetailsPanelState {
        id: panel
        trip: page.trip
        tripJson: page.tripJson
    }
    Component.onCompleted: panel.selectedTab = page.initialTab

    // The route fades in rather than sliding.
    opacity: 0
    NumberAnimation on opacity { to: 1; duration: 300 }

    header: Column {
        ToolBar {
            width: parent.width
            Material.background: "white"
            Material.elevation: 0
            RowLayout {
                anchors.fill: parent
                spacing: 0
                ToolButton {
                    Accessible.onPressAction: clicked()
                    objectName: "detailsPanelClose"
                    text: "close"
                    font.family: "Material Icons"
                    font.capitalization: Font.MixedCase
                    font.pixelSize: 24
                    Material.foreground: "#212121"
                    Accessible.name: Strings.buttonTextNameBack
                    onClicked: Navigator.back()
                }
                Label {
                    objectName: "detailsPanelTitle"
                    Layout.fillWidth: true
                    text: panel.title
                    color: "#212121"
                    font.pixelSize: 20
                    font.bold: true
                    elide: Text.ElideRight
                }
            }
        }
        Flickable {
            width: parent.width
            height: tabRow.height
            contentWidth: tabRow.width
            flickableDirection: Flickable.HorizontalFlick
            clip: true
            Row {
                id: tabRow
                Repeater {
                    model: panel.tabs
                    delegate: Button {
                        Accessible.onPressAction: clicked()
                        required property int index
                        required property string modelData
                        readonly property bool selected: panel.selectedTab === index
                        objectName: "detailsTab" + index
                        flat: true
                        text: modelData
                        font.bold: selected
                        font.capitalization: Font.MixedCase
                        Material.foreground: selected ? page.accent : "#9E9E9E"
                        Accessible.name: modelData
                        Accessible.checked: selected
                        onClicked: panel.selectedTab = index
                    }
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: "#EEEEEE" }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: panel.selectedTab

        // Amenities: the trip's own facility text, then the fixed tiles.
        ColumnLayout {
            objectName: "amenitiesTab"
            spacing: 0
            Flickable {
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentHeight: facility.implicitHeight + 32
                clip: true
                Text {
                    id: facility
                    objectName: "facilityText"
                    x: 16
                    y: 16
                    width: parent.width - 32
                    textFormat: Text.RichText
                    wrapMode: Text.Wrap
                    text: panel.facilityHtml
                    font.pixelSize: 15
                    onLinkActivated: link => ServiceHtml.openLink(link)
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: "#E0E0E0" }
            Label {
                Layout.margins: 16
                text: Strings.keyAmenities
                font.bold: true
                font.pixelSize: 16
            }
            GridLayout {
                objectName: "amenityGrid"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                Layout.bottomMargin: 16
                columns: 4
                rowSpacing: 12
                Repeater {
                    model: panel.amenities
                    delegate: ColumnLayout {
                        required property int index
                        required property var modelData
                        objectName: "amenityTile" + index
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        spacing: 4
                        Image {
                            Layout.alignment: Qt.AlignHCenter
                            source: modelData.icon
                            sourceSize.width: 32
                            sourceSize.height: 32
                            Accessible.ignored: true
                        }
                        Label {
                            objectName: "amenityLabel" + index
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: modelData.label
                            font.pixelSize: 12
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }

        // Bus stops: a timeline, the bus at the first stop, a red dot at the last.
        ListView {
            objectName: "stopsTab"
            clip: true
            topMargin: 16
            bottomMargin: 16
            model: panel.stops
            delegate: Item {
                id: stop
                required property int index
                required property var modelData
                objectName: "stopRow" + index
                width: ListView.view.width
                height: Math.max(56, name.implicitHeight + 24)
                Item {
                    id: rail
                    // Anchored, not placed by x, so that it follows the
                    // reading direction to the right edge in Arabic.
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    width: 32
                    height: parent.height
                    DashedLinePainter {
                        objectName: "stopLineAbove" + stop.index
                        visible: stop.modelData.lineAbove
                        width: parent.width
                        anchors.top: parent.top
                        anchors.bottom: marker.top
                        color: page.accent
                    }
                    Item {
                        id: marker
                        objectName: "stopMarker" + stop.index
                        property string kind: stop.modelData.marker
                        width: 24
                        height: 24
                        anchors.centerIn: parent
                        Label {
                            anchors.centerIn: parent
                            visible: marker.kind === "bus"
                            text: "directions_bus"
                            font.family: "Material Icons"
                            font.pixelSize: 24
                            color: page.accent
                            Accessible.ignored: true
                        }
                        Rectangle {
                            anchors.centerIn: parent
                            visible: marker.kind !== "bus"
                            width: 12
                            height: 12
                            radius: 6
                            color: marker.kind === "last" ? "#F44336" : "#9E9E9E"
                        }
                    }
                    DashedLinePainter {
                        objectName: "stopLineBelow" + stop.index
                        visible: stop.modelData.lineBelow
                        width: parent.width
                        anchors.top: marker.bottom
                        anchors.bottom: parent.bottom
                        color: page.accent
                    }
                }
                Label {
                    id: name
                    objectName: "stopName" + stop.index
                    anchors.left: rail.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: stop.modelData.name
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                }
            }
        }

        // Policy: the policy page without its own title bar.
        Loader {
            objectName: "policyTab"
            active: panel.selectedTab === 2 || item !== null
            source: "../company_info/PolicyPage.qml"
            onLoaded: {
                item.isShowAppBar = true
                item.policySting = Qt.binding(() => panel.policyText)
            }
        }

        // Reviews: the trip's own operator's, asked for when the tab shows.
        Item {
            objectName: "reviewsTab"
            CompanyInfoPageState {
                id: reviews
                page: panel.selectedTab === 3 ? "reviews" : ""
                companyId: panel.companyId
            }
            Column {
                anchors.centerIn: parent
                visible: reviews.reviewCount === 0
                spacing: 12
                Label {
                    objectName: "noReviewsText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Strings.inLanguage("No reviews available", "لا توجد تقييمات")
                    color: "#757575"
                    font.pixelSize: 16
                }
            }
            Flickable {
                anchors.fill: parent
                visible: reviews.reviewCount > 0
                contentHeight: reviewColumn.implicitHeight + 32
                clip: true
                Column {
                    id: reviewColumn
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 12
                    Repeater {
                        model: reviews.reviews
                        delegate: CustomReviewCardWidget {
                            required property int index
                            required property var modelData
                            objectName: "tripReviewCard" + index
                            width: reviewColumn.width
                            review: modelData
                        }
                    }
                    Button {
                        Accessible.onPressAction: clicked()
                        objectName: "allReviewsButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        flat: true
                        text: Strings.reviewList
                        Material.foreground: page.accent
                        Accessible.name: Strings.reviewList
                        onClicked: Navigator.pushNamedFromQml("/review", { companyId: panel.companyId })
                    }
                }
            }
        }

        // Photos: square tiles, two a row; any tile opens the gallery.
        Item {
            objectName: "photosTab"
            Label {
                objectName: "noImagesText"
                anchors.centerIn: parent
                visible: panel.busImages.length === 0
                text: Strings.inLanguage("No images available", "لا توجد صور")
                color: "#757575"
                font.pixelSize: 16
            }
            GridView {
                id: photos
                objectName: "photoGrid"
                anchors.fill: parent
                anchors.margins: 8
                visible: panel.busImages.length > 0
                clip: true
                cellWidth: width / 2
                cellHeight: cellWidth
                model: panel.busImages
                delegate: ItemDelegate {
                    Accessible.onPressAction: clicked()
                    id: tile
                    required property int index
                    required property string modelData
                    objectName: "photoGridTile" + index
                    width: photos.cellWidth
                    height: photos.cellHeight
                    padding: 4
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: Strings.keyPhotos + " " + (index + 1)
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: panel.openPhotos()
                    contentItem: Image {
                        source: tile.modelData
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        clip: true
                    }
                }
            }
        }
    }
}
