import QtQuick
import QtQuick.Controls
import BusApp.Texts
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform

// The modify-search panel that slides down over the results page. Every
// control changes the header's state in place; "MODIFY SEARCH" closes the
// panel and hands the values to the results page. Closed any other way, it
// keeps the changes and searches nothing.
Popup {
    id: overlay
    objectName: "modifySearchOverlay"
    property int entryId: -1
    required property QtObject header
    readonly property string readerTitle: Strings.keyModifySearch

    readonly property bool rightToLeft: Qt.application.layoutDirection === Qt.RightToLeft
    // The status bar of a phone; none on a desktop window.
    readonly property int statusBarHeight: 0

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 400
    height: parent ? parent.height : 800
    padding: 0
    modal: true
    closePolicy: Popup.NoAutoClose
    onClosed: {
        if (opener)
            TabOrder.giveBack(opener)
        Navigator.closeFromQml(entryId)
    }
    // Holds the keyboard while open, as every sheet does (BottomSheet).
    focus: true
    onOpened: Qt.callLater(function () { if (contentItem) TabOrder.takeKeyboard(contentItem.parent) })
    // Closed, it hands the keyboard back to what opened it (BottomSheet).
    property Item opener: null
    onAboutToShow: opener = parent ? TabOrder.focusedItem(parent) : null
    onAboutToHide: if (opener) TabOrder.giveBack(opener)

    // Named for a screen reader as every sheet is (BottomSheet).
    Binding {
        target: overlay.contentItem ? overlay.contentItem.parent : null
        property: "Accessible.role"
        value: Accessible.Dialog
    }
    Binding {
        target: overlay.contentItem ? overlay.contentItem.parent : null
        property: "Accessible.name"
        value: overlay.readerTitle
    }

    background: Item {}
    Overlay.modal: Rectangle {
        color: "#80000000"
    }

    enter: Transition {
        NumberAnimation {
            target: panel
            property: "slide"
            from: -1
            to: 0
            duration: 300
            easing.type: Easing.OutCubic
        }
    }
    exit: Transition {
        NumberAnimation {
            target: panel
            property: "slide"
            from: 0
            to: -1
            duration: 300
            easing.type: Easing.InCubic
        }
    }

    function dismiss() {
        Navigator.closeFromQml(entryId)
    }

    contentItem: Item {
        LayoutMirroring.enabled: overlay.rightToLeft
        LayoutMirroring.childrenInherit: true

        // A tap on the dimmed area closes the panel.
        MouseArea {
            objectName: "overlayDismissArea"
            anchors.fill: parent
            Accessible.role: Accessible.Button
            Accessible.name: Strings.keyClose
            Accessible.onPressAction: overlay.dismiss()
            onClicked: overlay.dismiss()
        }

        Item {
            id: panel
            objectName: "modifySearchPanel"
            property real slide: 0
            x: 0
            y: overlay.statusBarHeight + 56 + slide * (height + overlay.statusBarHeight + 56)
            width: parent.width
            height: card.implicitHeight + 32

            // Taps on the panel stay on the panel.
            MouseArea {
                anchors.fill: card
            }
            Rectangle {
                anchors.fill: card
                anchors.topMargin: 3
                anchors.bottomMargin: -3
                radius: 16
                color: "#22000000"
            }
            Rectangle {
                id: card
                x: 16
                y: 16
                width: parent.width - 32
                implicitHeight: column.implicitHeight + 32
                radius: 16
                color: "white"

                ColumnLayout {
                    id: column
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 16
                    spacing: 0

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        ToolButton {
                            Accessible.onPressAction: clicked()
                            objectName: "overlayBackButton"
                            // Mirrored by its glyph, not by a flip: a flipped button is reported off screen.
                            text: overlay.rightToLeft ? "arrow_forward" : "arrow_back"
                            font.family: "Material Icons"
                            // Material capitalises button texts; an icon name must stay as written.
                            font.capitalization: Font.MixedCase
                            font.pixelSize: 24
                            Accessible.name: Strings.keyBack
                            onClicked: overlay.dismiss()
                        }
                        Label {
                            text: Strings.inLanguage("Bus Search", "البحث عن حافلة")
                            font.pixelSize: 18
                            font.weight: Font.DemiBold
                        }
                    }

                    // FROM and TO, with the swap button over their right ends.
                    Item {
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        implicitHeight: places.implicitHeight

                        ColumnLayout {
                            id: places
                            anchors.left: parent.left
                            anchors.right: parent.right
                            spacing: 12
                            PlaceBox {
                                objectName: "overlayFromBox"
                                Layout.fillWidth: true
                                label: Strings.inLanguage("FROM", "من")
                                place: overlay.header.from
                                onClicked: overlay.header.openDepartureSheet()
                            }
                            PlaceBox {
                                objectName: "overlayToBox"
                                Layout.fillWidth: true
                                label: Strings.inLanguage("TO", "إلى")
                                place: overlay.header.to
                                onClicked: overlay.header.openDestinationSheet()
                            }
                        }
                        RoundButton {
                            Accessible.onPressAction: clicked()
                            objectName: "overlaySwapButton"
                            // The right edge in both languages.
                            LayoutMirroring.enabled: false
                            anchors.right: parent.right
                            anchors.rightMargin: 10
                            y: 58 - height / 2 + 6
                            width: 44
                            height: 44
                            padding: 0
                            text: "swap_vert"
                            font.family: "Material Icons"
                            // Material capitalises button texts; an icon name must stay as written.
                            font.capitalization: Font.MixedCase
                            font.pixelSize: 22
                            Material.foreground: Material.primary
                            Accessible.name: Strings.keySwapLocations
                            background: Rectangle {
                                radius: width / 2
                                color: "white"
                                border.width: 2
                                border.color: overlay.Material.primary
                            }
                            onClicked: overlay.header.swap()
                        }
                    }

                    // DATE, with the Today and Tomorrow chips.
                    ItemDelegate {
                        id: dateBox
                        Accessible.onPressAction: clicked()
                        focusPolicy: Qt.StrongFocus
                        objectName: "overlayDateBox"
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        padding: 12
                        Accessible.name: Strings.inLanguage("DATE", "التاريخ") + " " + overlay.header.dateDisplay
                        onClicked: overlay.header.openDatePicker()
                        background: Rectangle {
                            radius: 12
                            color: "#F5F5F5"
                        }
                        contentItem: ColumnLayout {
                            spacing: 12
                            RowLayout {
                                spacing: 12
                                Label {
                                    text: "calendar_today"
                                    font.family: "Material Icons"
                                    Accessible.ignored: true
                                    font.capitalization: Font.MixedCase
                                    font.pixelSize: 22
                                    color: overlay.Material.primary
                                }
                                ColumnLayout {
                                    spacing: 2
                                    Label {
                                        text: Strings.inLanguage("DATE", "التاريخ")
                                        font.pixelSize: 11
                                        // Spaced letters of a joined script come apart: none in Arabic.
                                        font.letterSpacing: Qt.application.layoutDirection === Qt.RightToLeft ? 0 : 0.5
                                        color: "#9E9E9E"
                                    }
                                    Label {
                                        objectName: "overlayDateText"
                                        text: overlay.header.dateDisplay
                                        font.pixelSize: 16
                                        font.weight: Font.DemiBold
                                    }
                                }
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 8
                                DateChip {
                                    objectName: "overlayTodayChip"
                                    Layout.fillWidth: true
                                    text: Strings.inLanguage("Today", "اليوم")
                                    filled: false
                                    onClicked: overlay.header.pickToday()
                                }
                                DateChip {
                                    objectName: "overlayTomorrowChip"
                                    Layout.fillWidth: true
                                    text: Strings.inLanguage("Tomorrow", "غداً")
                                    filled: true
                                    onClicked: overlay.header.pickTomorrow()
                                }
                            }
                        }
                    }

                    Button {
                        Accessible.onPressAction: clicked()
                        objectName: "modifySearchSubmit"
                        Layout.fillWidth: true
                        Layout.topMargin: 20
                        Layout.bottomMargin: 20
                        text: Strings.inLanguage("MODIFY SEARCH", "تعديل البحث")
                        flat: true
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        // Spaced letters of a joined script come apart: none in Arabic.
                        font.letterSpacing: Qt.application.layoutDirection === Qt.RightToLeft ? 0 : 0.5
                        Material.foreground: "white"
                        Accessible.name: text
                        background: Rectangle {
                            implicitHeight: 48
                            radius: 12
                            color: overlay.Material.primary
                        }
                        onClicked: overlay.header.modifySearch()
                    }
                }
            }
        }
    }

    component PlaceBox: ItemDelegate {
        id: box
        Accessible.onPressAction: clicked()
        focusPolicy: Qt.StrongFocus
        property string label
        property string place
        padding: 12
        rightPadding: 50
        Accessible.name: label + " " + place
        background: Rectangle {
            radius: 12
            color: "#F5F5F5"
        }
        contentItem: RowLayout {
            spacing: 12
            Label {
                text: "trip_origin"
                font.family: "Material Icons"
                Accessible.ignored: true
                font.capitalization: Font.MixedCase
                font.pixelSize: 20
                color: overlay.Material.primary
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    text: box.label
                    font.pixelSize: 11
                    // Spaced letters of a joined script come apart: none in Arabic.
                    font.letterSpacing: Qt.application.layoutDirection === Qt.RightToLeft ? 0 : 0.5
                    color: "#9E9E9E"
                }
                Label {
                    Layout.fillWidth: true
                    text: box.place
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
            }
        }
    }

    component DateChip: AbstractButton {
        id: chip
        Accessible.onPressAction: clicked()
        property bool filled: false
        implicitHeight: 34
        Accessible.name: text
        background: Rectangle {
            radius: 20
            color: chip.filled ? overlay.Material.primary : "white"
            border.width: 1
            border.color: overlay.Material.primary
        }
        contentItem: Label {
            text: chip.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 12
            color: chip.filled ? "white" : overlay.Material.primary
        }
    }
}
