import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Screens
import BusApp.Texts
import "../../platform"
import "../widgets"

// The signed-in passenger's notifications, marked read on opening. Opened
// by a notification tap, or with nothing beneath it, back leads home.
AppPage {
    id: page
    objectName: "notificationList"

    NotificationListState { id: listState }

    Component.onCompleted: {
        const args = page.routeArguments
        listState.open(page.navEntryId, !!(args && args.fromNotification === true))
    }

    header: TitleBackBar {
        title: Strings.keyNavNotifications
        alwaysShowBack: true
    }

    // Runs from 0 to 1 each time a list is shown; card i fades in over its part.
    property real fade: 1
    NumberAnimation {
        id: fadeIn
        target: page
        property: "fade"
        from: 0
        to: 1
        duration: 500
    }
    Connections {
        target: listState
        function onLoaded() { fadeIn.restart() }
    }

    BusyIndicator {
        objectName: "notificationsLoading"
        anchors.centerIn: parent
        visible: listState.loading
        running: visible
    }

    Label {
        objectName: "notificationsError"
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: !listState.loading && listState.errorText !== ""
        text: listState.errorText
    }

    Column {
        objectName: "notificationsEmpty"
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 12
        visible: !listState.loading && listState.errorText === "" && listState.count === 0
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "notifications_off"
            font.family: "Material Icons"
            font.pixelSize: 80
            color: "#9E9E9E"
            Accessible.ignored: true
        }
        Label {
            objectName: "notificationsEmptyText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: Strings.keyNoNotificationMessage
            color: "#9E9E9E"
            font.pixelSize: 16
        }
    }

    ListView {
        id: list
        objectName: "notificationCards"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        topMargin: 10
        bottomMargin: 10
        clip: true
        visible: !listState.loading && listState.count > 0
        model: listState.notifications
        delegate: Item {
            id: card
            required property int index
            required property var modelData
            width: list.width
            height: box.height + 16
            opacity: listState.cardOpacity(index, list.count, page.fade)

            Rectangle {
                id: shadow
                x: box.x
                y: box.y + 4
                width: box.width
                height: box.height
                radius: 16
                color: Qt.rgba(0.62, 0.62, 0.62, 0.1)
                border.color: Qt.rgba(0.62, 0.62, 0.62, 0.06)
                border.width: 2
            }
            Rectangle {
                id: box
                objectName: "notificationCard" + card.index
                width: parent.width
                height: content.implicitHeight + 32
                radius: 16
                color: "white"
                Accessible.role: Accessible.StaticText
                Accessible.name: subject.text + ", " + dateText.text + ", " + message.text

                RowLayout {
                    id: content
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12
                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        width: 40
                        height: 40
                        radius: 20
                        color: Qt.rgba(Material.primary.r, Material.primary.g, Material.primary.b, 0.1)
                        Label {
                            anchors.centerIn: parent
                            text: "notifications_active"
                            font.family: "Material Icons"
                            font.pixelSize: 20
                            color: Material.primary
                            Accessible.ignored: true
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        RowLayout {
                            Layout.fillWidth: true
                            Label {
                                id: subject
                                objectName: "notificationSubject" + card.index
                                Layout.fillWidth: true
                                text: card.modelData.subject
                                font.bold: true
                                font.pixelSize: 16
                                wrapMode: Text.Wrap
                            }
                            Label {
                                id: dateText
                                objectName: "notificationDate" + card.index
                                text: card.modelData.dateText
                                color: "#757575"
                                font.pixelSize: 10
                                font.weight: Font.Medium
                            }
                        }
                        Label {
                            id: message
                            objectName: "notificationMessage" + card.index
                            Layout.fillWidth: true
                            text: card.modelData.message
                            color: "#616161"
                            font.pixelSize: 13
                            lineHeight: 1.4
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
    }
}
