import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import BusApp.Screens
import "../../platform"
import "../widgets"

// One of the operator's HTML pages (about, cookies, terms): a spinner until
// the controller holds its text, then the text in a card that scrolls.
AppPage {
    id: page
    property alias pageName: info.page
    property string pageTitle
    property alias info: info

    CompanyInfoPageState { id: info }

    header: TitleBackBar { title: page.pageTitle }

    BusyIndicator {
        objectName: "companyPageLoading"
        anchors.centerIn: parent
        visible: !info.loaded
        running: visible
    }

    Flickable {
        objectName: "companyPageScroll"
        anchors.fill: parent
        visible: info.loaded
        contentHeight: card.implicitHeight + 40
        clip: true
        HtmlCard {
            id: card
            objectName: "companyPageCard"
            x: 20
            y: 20
            width: parent.width - 40
            html: info.html
        }
    }
}
