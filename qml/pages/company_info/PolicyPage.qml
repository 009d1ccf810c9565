import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import BusApp.Screens
import BusApp.Texts
import "../../platform"
import "../widgets"

// A privacy policy: the trip's own when one is given (shown at once), else
// the operator's once it has loaded. isShowAppBar true means embedded: no
// title bar of its own.
AppPage {
    id: page
    objectName: "policyPage"
    property bool isShowAppBar: false
    property string policySting

    CompanyInfoPageState {
        id: info
        page: "policy"
        policySting: page.policySting
    }

    header: TitleBackBar {
        visible: !page.isShowAppBar
        height: visible ? implicitHeight : 0
        title: Strings.policy
    }

    BusyIndicator {
        objectName: "policyLoading"
        anchors.centerIn: parent
        visible: !info.loaded && !info.failed
        running: visible
    }

    Column {
        objectName: "policyFailed"
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 12
        visible: info.failed
        Label {
            objectName: "policyFailedText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: Strings.keyPolicyNotLoaded
        }
        Button {
            Accessible.onPressAction: clicked()
            objectName: "policyRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: Strings.keyTryAgain
            Accessible.name: Strings.keyTryAgain
            onClicked: info.retry()
            Keys.onReturnPressed: info.retry()
            Keys.onEnterPressed: info.retry()
        }
    }

    Flickable {
        objectName: "policyScroll"
        anchors.fill: parent
        visible: info.loaded
        contentHeight: card.implicitHeight + 40
        clip: true
        HtmlCard {
            id: card
            objectName: "policyCard"
            x: 20
            y: 20
            width: parent.width - 40
            html: info.html
        }
    }
}
