import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Screens
import BusApp.Texts
import "../../platform"
import "../widgets"

// The signed-in passenger's profile: photo, name and e-mail, the contact
// and personal cards, and Edit.
AppPage {
    id: page
    objectName: "profilePage"

    ProfilePageState {
        id: pageState
    }

    CustomDrawerWidget {
        id: drawer
        host: page
    }

    header: ToolBar {
        Material.background: Material.primary
        Material.foreground: "white"
        RowLayout {
            anchors.fill: parent
            ToolButton {
                Accessible.onPressAction: clicked()
                objectName: "drawerButton"
                text: "menu"
                font.family: "Material Icons"
                font.capitalization: Font.MixedCase
                font.pixelSize: 24
                Accessible.name: Strings.keyMenu
                onClicked: drawer.open()
            }
            Label {
                Layout.fillWidth: true
                text: Strings.profilePage
                color: "white"
                font.pixelSize: 20
                elide: Text.ElideRight
            }
        }
    }

    footer: CommonBottomNavigationBar {
        currentIndex: pageState.currentIndex
        onTabTapped: index => pageState.onTabChanged(index)
    }

    component InfoRow: RowLayout {
        id: row
        property string glyph
        property string label
        property string value
        Layout.fillWidth: true
        spacing: 14
        Accessible.role: Accessible.StaticText
        Accessible.name: label + ": " + value
        Rectangle {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 20
            color: Qt.rgba(page.Material.primary.r, page.Material.primary.g, page.Material.primary.b, 0.1)
            Label {
                anchors.centerIn: parent
                text: row.glyph
                font.family: "Material Icons"
                font.pixelSize: 22
                color: page.Material.primary
                Accessible.ignored: true
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                text: row.label
                color: "#757575"
                font.pixelSize: 12
            }
            Label {
                Layout.fillWidth: true
                text: row.value
                font.pixelSize: 15
                wrapMode: Text.Wrap
            }
        }
    }

    component SectionCard: Rectangle {
        id: card
        property string title
        default property alias rows: rowsColumn.data
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 32
        radius: 14
        color: "white"
        border.color: "#14000000"
        ColumnLayout {
            id: cardColumn
            x: 16
            y: 16
            width: card.width - 32
            spacing: 12
            Label {
                text: card.title
                font.bold: true
                font.pixelSize: 16
            }
            ColumnLayout {
                id: rowsColumn
                Layout.fillWidth: true
                spacing: 12
            }
        }
    }

    BusyIndicator {
        objectName: "profileLoading"
        anchors.centerIn: parent
        running: !pageState.isLoaded && !pageState.loadFailed
        visible: running
    }

    ColumnLayout {
        objectName: "profileLoadFailed"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: pageState.loadFailed
        spacing: 12
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: pageState.loadFailedText
            wrapMode: Text.Wrap
            color: "#616161"
        }
        Button {
            Accessible.onPressAction: clicked()
            objectName: "profileRetryButton"
            Layout.alignment: Qt.AlignHCenter
            text: pageState.retryText
            highlighted: true
            Accessible.name: text
            onClicked: pageState.retry()
        }
    }

    Flickable {
        id: scroller
        objectName: "profileBody"
        anchors.fill: parent
        visible: pageState.isLoaded
        contentHeight: body.implicitHeight + 24
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: body
            width: scroller.width
            spacing: 16

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 170
                Rectangle {
                    width: parent.width
                    height: 110
                    color: page.Material.primary
                }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 50
                    width: 120
                    height: 120
                    radius: 60
                    color: "white"
                    RoundPhoto {
                        objectName: "profilePhoto"
                        anchors.fill: parent
                        anchors.margins: 4
                        source: pageState.photo
                    }
                }
            }

            Label {
                objectName: "profileName"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: pageState.fullName
                font.bold: true
                font.pixelSize: 20
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "profileEmail"
                Layout.fillWidth: true
                Layout.topMargin: -12
                horizontalAlignment: Text.AlignHCenter
                text: pageState.email
                color: "#757575"
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 16

                SectionCard {
                    objectName: "userInformationCard"
                    title: Strings.userInformation
                    InfoRow {
                        objectName: "phoneRow"
                        glyph: "phone"
                        label: Strings.phone
                        value: pageState.phoneRow
                    }
                    InfoRow {
                        objectName: "emailRow"
                        glyph: "email"
                        label: Strings.email
                        value: pageState.emailRow
                    }
                }
                SectionCard {
                    objectName: "personalDetailsCard"
                    title: Strings.keyPersonalDetails
                    InfoRow {
                        objectName: "addressRow"
                        glyph: "location_on"
                        label: Strings.address
                        value: pageState.addressRow
                    }
                    InfoRow {
                        objectName: "cityRow"
                        glyph: "location_city"
                        label: Strings.regCity
                        value: pageState.cityRow
                    }
                }
                Button {
                    Accessible.onPressAction: clicked()
                    id: editProfileButtonControl
                    objectName: "editProfileButton"
                    contentItem: Label {
                        text: editProfileButtonControl.text
                        font: editProfileButtonControl.font
                        color: "white"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                    Layout.fillWidth: true
                    Layout.preferredHeight: 50
                    text: Strings.keyEdit
                    font.bold: true
                    highlighted: true
                    Accessible.name: text
                    onClicked: pageState.openEdit()
                }
            }
        }
    }
}
