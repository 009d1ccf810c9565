import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Screens
import BusApp.Texts
import "../../platform"
import "../widgets"

// The FAQ questions, one card each; opening one closes the one that was open.
AppPage {
    id: page
    objectName: "faqQuestionPage"

    CompanyInfoPageState { id: info; page: "questions" }

    header: TitleBackBar { title: Strings.questionFAQ }

    BusyIndicator {
        objectName: "companyPageLoading"
        anchors.centerIn: parent
        visible: !info.loaded
        running: visible
    }

    Label {
        objectName: "noQuestionsText"
        anchors.centerIn: parent
        visible: info.loaded && info.questionCount === 0
        text: Strings.noDataFound
    }

    ListView {
        objectName: "questionList"
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10
        visible: info.loaded && info.questionCount > 0
        model: info.questions
        delegate: Rectangle {
            id: tile
            required property int index
            required property var modelData
            readonly property bool open: info.expandedIndex === index
            objectName: "questionTile" + index
            width: ListView.view.width
            height: tileColumn.implicitHeight + 24
            radius: 12
            color: "white"
            border.color: "#14000000"
            Column {
                id: tileColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 8
                ExpandableHeading {
                    objectName: "questionHeading" + tile.index
                    width: parent.width
                    padding: 4
                    expanded: tile.open
                    Accessible.name: tile.modelData.question
                    onToggleRequested: info.setExpanded(tile.index, !tile.open)
                    contentItem: RowLayout {
                        Label {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: tile.modelData.question
                            font.bold: true
                        }
                        Label {
                            objectName: "questionArrow" + tile.index
                            text: tile.open ? "expand_less" : "expand_more"
                            font.family: "Material Icons"
                            font.pixelSize: 24
                            color: tile.open ? Material.primary : "#9E9E9E"
                            Accessible.ignored: true
                        }
                    }
                }
                Text {
                    objectName: "questionAnswer" + tile.index
                    width: parent.width
                    visible: tile.open
                    textFormat: Text.RichText
                    wrapMode: Text.Wrap
                    text: tile.modelData.html
                    onLinkActivated: link => ServiceHtml.openLink(link)
                }
            }
        }
    }
}
