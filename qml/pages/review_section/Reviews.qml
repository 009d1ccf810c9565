import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import BusApp.Screens
import BusApp.Texts
import "../../platform"
import "../widgets"

// The operator's reviews as the service lists them, one card each.
AppPage {
    id: page
    objectName: "reviewsPage"

    // The operator whose reviews show; empty for the deployment's own.
    property string companyId

    CompanyInfoPageState { id: info; page: "reviews"; companyId: page.companyId }

    header: TitleBackBar { title: Strings.reviews; bold: true }

    Label {
        objectName: "noReviewText"
        anchors.centerIn: parent
        visible: info.reviewCount === 0
        text: Strings.noReview
    }

    Flickable {
        anchors.fill: parent
        visible: info.reviewCount > 0
        contentHeight: column.implicitHeight + 32
        clip: true
        Column {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12
            Label {
                objectName: "reviewListHeading"
                text: Strings.reviewList
                font.pixelSize: 18
                font.bold: true
            }
            Repeater {
                model: info.reviews
                delegate: CustomReviewCardWidget {
                    required property int index
                    required property var modelData
                    objectName: "reviewCard" + index
                    width: column.width
                    review: modelData
                }
            }
        }
    }
}
