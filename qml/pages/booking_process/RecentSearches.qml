import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Texts

// The three newest searches of this run of the app, newest first. A tap
// fills the form with that search; the home page then runs it (one way,
// without saving it again) on searchRequested.
ColumnLayout {
    id: root
    objectName: "recentSearches"
    property QtObject source: Controllers.findByName("RecentSearches")
    // The section shows only for a signed-in passenger.
    property bool signedIn: true
    signal searchRequested()

    visible: signedIn && source !== null && source.count > 0
    spacing: 0

    Label {
        Layout.topMargin: 24
        text: Strings.keyRecentSearches
        font.pixelSize: 18
        font.bold: true
        color: "#2C3E50"
    }

    Repeater {
        model: root.source ? root.source.rows : []
        delegate: ItemDelegate {
            id: row
            Accessible.onPressAction: clicked()
            focusPolicy: Qt.StrongFocus
            required property var modelData
            required property int index
            objectName: "recentSearchRow" + index
            Layout.fillWidth: true
            Layout.topMargin: index === 0 ? 12 : 8
            padding: 12
            Accessible.name: modelData.routeName
            onClicked: {
                if (root.source.repeatRow(index))
                    root.searchRequested()
            }
            background: Rectangle {
                radius: 12
                color: "white"
                border.color: "#E0E0E0"
            }
            contentItem: RowLayout {
                spacing: 12
                Rectangle {
                    width: 36
                    height: 36
                    radius: 18
                    color: Qt.rgba(row.Material.primary.r, row.Material.primary.g, row.Material.primary.b, 0.1)
                    Label {
                        anchors.centerIn: parent
                        text: "history"
                        font.family: "Material Icons"
                        Accessible.ignored: true
                        font.capitalization: Font.MixedCase
                        font.pixelSize: 20
                        color: row.Material.primary
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        objectName: "recentSearchRoute" + row.index
                        // In the trip's direction: the arrow points the way the app reads.
                        text: row.modelData.route
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    Label {
                        text: Strings.inLanguage("Date: ", "التاريخ: ") + row.modelData.date
                        font.pixelSize: 12
                        color: "#9E9E9E"
                    }
                }
                Label {
                    text: "chevron_right"
                    font.family: "Material Icons"
                    Accessible.ignored: true
                    font.capitalization: Font.MixedCase
                    font.pixelSize: 22
                    color: "#9E9E9E"
                    // Points the way the app reads.
                    transform: Scale {
                        origin.x: 11
                        xScale: row.LayoutMirroring.enabled ? -1 : 1
                    }
                }
            }
        }
    }
}
