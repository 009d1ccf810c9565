import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Texts
import "../widgets"

// One trip card. What it shows comes from the card rules in C++ (the roles
// of the results list); a tap anywhere but on the two links hands the trip
// to seat selection, and so do Enter and Space on the focused card.
//
// The keyboard walks the cards in the list's order whatever delegates the
// list reuses: the focused card is the list's current one, Tab goes from a
// card to its two links and on to the next card, Shift+Tab back, and the
// arrow keys step through the cards.
FocusScope {
    id: card
    required property int index
    required property bool offerShown
    required property string operatorName
    required property string operatorLogo
    required property string busTypeText
    required property string busIcon
    required property string oldFareText
    required property string fareText
    required property string seatsText
    required property string stopsText
    required property string departureText
    required property bool departureMorning
    required property string arrivalText
    required property bool arrivalMorning
    required property string journeyText
    required property string distanceText
    required property string ratingText
    property QtObject pageState: null
    // The colour the card lies on, for its shadow.
    property color pageColor: "white"

    readonly property ListView view: ListView.view
    focus: ListView.isCurrentItem
    implicitHeight: panel.implicitHeight + 16

    // The card's own control, for the list to hand the focus to.
    // A card that took the focus as the list's current one is shown focused as well.
    function focusCard(reason) { focusWith(tapArea, reason) }
    function focusLast(reason) { focusWith(policyLink, reason) }
    function focusWith(control, reason) {
        if (control.activeFocus)
            control.focusReason = reason
        else
            control.forceActiveFocus(reason)
    }

    // Up and Down step to the card before or after, shown as focused.
    Keys.onPressed: (event) => {
        const step = event.key === Qt.Key_Down ? 1 : event.key === Qt.Key_Up ? -1 : 0
        if (!view || step === 0 || (event.modifiers & ~Qt.KeypadModifier) !== 0)
            return
        event.accepted = true
        const next = index + step
        if (next < 0 || next >= view.count)
            return
        view.currentIndex = next
        if (view.currentItem)
            view.currentItem.focusCard(Qt.TabFocusReason)
    }

    // Tab from the card's last control: the next card, or past the list.
    function tabForward() {
        if (!view)
            return
        if (index + 1 < view.count) {
            view.currentIndex = index + 1
            if (view.currentItem)
                view.currentItem.focusCard(Qt.TabFocusReason)
            return
        }
        let next = policyLink.nextItemInFocusChain(true)
        for (let guard = 0; next && guard < 10000 && isInList(next); ++guard)
            next = next.nextItemInFocusChain(true)
        if (next)
            next.forceActiveFocus(Qt.TabFocusReason)
    }
    function tabBackward() {
        if (!view)
            return
        if (index > 0) {
            view.currentIndex = index - 1
            if (view.currentItem)
                view.currentItem.focusLast(Qt.BacktabFocusReason)
            return
        }
        let previous = tapArea.nextItemInFocusChain(false)
        for (let guard = 0; previous && guard < 10000 && isInList(previous); ++guard)
            previous = previous.nextItemInFocusChain(false)
        if (previous)
            previous.forceActiveFocus(Qt.BacktabFocusReason)
    }
    // Inside one of the list's trip cards (the list's header and footer are not).
    function isInList(item) {
        for (let up = item; up; up = up.parent) {
            if (up === view.contentItem)
                return false
            if (typeof up.focusCard === "function")
                return true
        }
        return false
    }

    // The card's shadow shows only as a sliver below its bottom edge: only
    // that end of it is drawn, in its colour over the page's, so that it is
    // drawn as opaque.
    CardBackground {
        x: panel.x
        y: panel.y + panel.height - height + 2
        width: panel.width
        height: 2 * radius
        radius: 12
        color: Qt.tint(card.pageColor, "#14000000")
    }

    CardBackground {
        id: panel
        x: 8
        y: 8
        width: card.width - 16
        implicitHeight: body.implicitHeight + 24
        radius: 12
        color: "white"

        AbstractButton {
            id: tapArea
            objectName: "tripCard" + card.index
            anchors.fill: parent
            focus: true
            focusPolicy: Qt.StrongFocus
            Accessible.name: card.operatorName + " " + card.departureText
            Accessible.onPressAction: clicked()
            onClicked: card.pageState.openTrip(card.index)
            // A card reached by a tap or by the focus chain becomes the current one.
            onActiveFocusChanged: if (activeFocus && card.view && card.view.currentIndex !== card.index)
                                      card.view.currentIndex = card.index
            Keys.onBacktabPressed: card.tabBackward()
            background: Item {}
            contentItem: Item {}
        }

        ColumnLayout {
            id: body
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 12
            spacing: 10

            Rectangle {
                objectName: "offerBadge" + card.index
                visible: card.offerShown
                implicitWidth: badgeRow.implicitWidth + 16
                implicitHeight: badgeRow.implicitHeight + 8
                radius: 6
                color: "#E8F5E9"
                border.color: "#A5D6A7"
                RowLayout {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: 4
                    Label {
                        text: "local_offer"
                        font.family: "Material Icons"
                        Accessible.ignored: true
                        font.capitalization: Font.MixedCase
                        font.pixelSize: 14
                        color: "#388E3C"
                    }
                    Label {
                        text: Strings.keyOfferApplicable
                        font.pixelSize: 12
                        color: "#388E3C"
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Rectangle {
                    width: 40
                    height: 40
                    radius: 20
                    color: "#F0F4F8"
                    Image {
                        id: logo
                        anchors.fill: parent
                        anchors.margins: 4
                        source: card.operatorLogo
                        sourceSize.width: 64
                        sourceSize.height: 64
                        fillMode: Image.PreserveAspectFit
                        asynchronous: true
                    }
                    Label {
                        anchors.centerIn: parent
                        visible: logo.status !== Image.Ready
                        text: "directions_bus"
                        font.family: "Material Icons"
                        Accessible.ignored: true
                        font.capitalization: Font.MixedCase
                        font.pixelSize: 22
                        color: "#9E9E9E"
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "operatorName" + card.index
                        Layout.fillWidth: true
                        text: card.operatorName
                        font.bold: true
                        font.pixelSize: 15
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Label {
                        Layout.fillWidth: true
                        text: card.busTypeText
                        font.pixelSize: 12
                        color: "#757575"
                        elide: Text.ElideRight
                    }
                }
                ColumnLayout {
                    spacing: 0
                    Label {
                        objectName: "oldFare" + card.index
                        Layout.alignment: Qt.AlignRight
                        visible: card.offerShown && card.oldFareText.length > 0
                        text: card.oldFareText
                        font.pixelSize: 12
                        font.strikeout: true
                        color: "#9E9E9E"
                    }
                    Label {
                        objectName: "fare" + card.index
                        Layout.alignment: Qt.AlignRight
                        text: card.fareText
                        font.pixelSize: 18
                        font.bold: true
                        color: "#3498DB"
                    }
                    Label {
                        Layout.alignment: Qt.AlignRight
                        text: Strings.strOnWards
                        font.pixelSize: 11
                        color: "#9E9E9E"
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                height: 1
                color: "#EEEEEE"
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Image {
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                    source: card.busIcon
                    sourceSize.width: 32
                    sourceSize.height: 32
                    fillMode: Image.PreserveAspectFit
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            Layout.fillWidth: true
                            text: card.seatsText
                            font.pixelSize: 12
                            color: "#2E7D32"
                            elide: Text.ElideRight
                        }
                        Label {
                            text: card.stopsText
                            font.pixelSize: 12
                            color: "#757575"
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        TimeColumn {
                            objectName: "departure" + card.index
                            time: card.departureText
                            morning: card.departureMorning
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label {
                                Layout.alignment: Qt.AlignHCenter
                                text: card.journeyText
                                font.pixelSize: 11
                                color: "#757575"
                            }
                            Item {
                                Layout.fillWidth: true
                                implicitHeight: 16
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width
                                    height: 1
                                    color: "#BDBDBD"
                                }
                                Label {
                                    anchors.centerIn: parent
                                    text: "directions_bus"
                                    font.family: "Material Icons"
                                    Accessible.ignored: true
                                    font.capitalization: Font.MixedCase
                                    font.pixelSize: 14
                                    color: "#9E9E9E"
                                    Rectangle {
                                        anchors.fill: parent
                                        z: -1
                                        color: "white"
                                    }
                                }
                            }
                            Label {
                                Layout.alignment: Qt.AlignHCenter
                                text: card.distanceText
                                font.pixelSize: 11
                                color: "#757575"
                            }
                        }
                        TimeColumn {
                            objectName: "arrival" + card.index
                            time: card.arrivalText
                            morning: card.arrivalMorning
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                LinkButton {
                    objectName: "busPhotosLink" + card.index
                    iconName: "camera_alt"
                    label: Strings.busPhotos
                    onClicked: card.pageState.openPhotos(card.index)
                }
                LinkButton {
                    id: policyLink
                    objectName: "policyLink" + card.index
                    Keys.onTabPressed: card.tabForward()
                    iconName: "policy"
                    label: Strings.privacy
                    onClicked: card.pageState.openPolicy(card.index)
                }
                Item {
                    Layout.fillWidth: true
                }
                Rectangle {
                    implicitWidth: ratingRow.implicitWidth + 12
                    implicitHeight: ratingRow.implicitHeight + 6
                    radius: 10
                    color: "#E8F5E9"
                    RowLayout {
                        id: ratingRow
                        anchors.centerIn: parent
                        spacing: 2
                        Label {
                            text: "star"
                            font.family: "Material Icons"
                            Accessible.ignored: true
                            font.capitalization: Font.MixedCase
                            font.pixelSize: 14
                            color: "#2E7D32"
                        }
                        Label {
                            text: card.ratingText
                            font.bold: true
                            font.pixelSize: 12
                            color: "#2E7D32"
                        }
                    }
                }
            }

            Label {
                Layout.fillWidth: true
                text: Strings.keyNoteMessage
                font.pixelSize: 11
                font.italic: true
                color: "#9E9E9E"
                wrapMode: Text.Wrap
            }
        }
    }

    component TimeColumn: ColumnLayout {
        id: column
        property string time
        property bool morning
        spacing: 0
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: column.time
            font.bold: true
            font.pixelSize: 14
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: column.morning ? "wb_sunny" : "nightlight_round"
            font.family: "Material Icons"
            Accessible.ignored: true
            font.capitalization: Font.MixedCase
            font.pixelSize: 16
            color: column.morning ? "#FB8C00" : "#3F51B5"
        }
    }

    component LinkButton: AbstractButton {
        id: link
        Accessible.onPressAction: clicked()
        focusPolicy: Qt.StrongFocus
        onActiveFocusChanged: if (activeFocus && card.view && card.view.currentIndex !== card.index)
                                  card.view.currentIndex = card.index
        property string iconName
        property string label
        padding: 4
        Accessible.name: label.trim()
        contentItem: RowLayout {
            spacing: 2
            Label {
                text: link.iconName
                font.family: "Material Icons"
                Accessible.ignored: true
                font.capitalization: Font.MixedCase
                font.pixelSize: 16
                color: "#616161"
            }
            Label {
                text: link.label
                font.pixelSize: 12
                color: "#616161"
            }
        }
    }
}
