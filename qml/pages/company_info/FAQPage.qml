import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import BusApp.Screens
import BusApp.Texts
import "../../platform"
import "../widgets"

// The FAQ page: its title, its subtitle when it has one, and its text as the
// service wrote it.
AppPage {
    id: page
    objectName: "faqPage"

    CompanyInfoPageState { id: info; page: "faq" }

    header: TitleBackBar { title: Strings.questionFAQ }

    BusyIndicator {
        objectName: "companyPageLoading"
        anchors.centerIn: parent
        visible: !info.loaded
        running: visible
    }

    Flickable {
        anchors.fill: parent
        visible: info.loaded
        contentHeight: card.height + 40
        clip: true
        Rectangle {
            id: card
            x: 20
            y: 20
            width: parent.width - 40
            height: column.implicitHeight + 40
            radius: 16
            color: "white"
            border.color: "#14000000"
            Column {
                id: column
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 8
                Label {
                    objectName: "faqTitle"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: info.title
                    font.pixelSize: 22
                    font.bold: true
                }
                Label {
                    objectName: "faqSubTitle"
                    width: parent.width
                    wrapMode: Text.Wrap
                    visible: info.hasSubTitle
                    text: info.subTitle
                    color: "#757575"
                    font.pixelSize: 14
                }
                Text {
                    objectName: "faqText"
                    width: parent.width
                    textFormat: Text.RichText
                    wrapMode: Text.Wrap
                    text: info.html
                    onLinkActivated: link => ServiceHtml.openLink(link)
                }
            }
        }
    }
}
