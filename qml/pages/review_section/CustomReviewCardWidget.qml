import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import BusApp.Texts
import "../widgets"

// One review: its name, date (as the app writes dates), rating and comment.
Rectangle {
    id: card
    property var review: ({})
    implicitHeight: rows.implicitHeight + 24
    radius: 12
    color: "white"
    border.color: "#14000000"

    Column {
        id: rows
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 6
        CustomTextWithKeyValueRowLineWidget {
            objectName: card.objectName + "Name"
            width: parent.width
            keyText: Strings.name
            valueText: card.review.name || ""
        }
        CustomTextWithKeyValueRowLineWidget {
            objectName: card.objectName + "Date"
            width: parent.width
            keyText: Strings.keyReviewDate
            valueText: card.review.date || ""
        }
        CustomTextWithKeyValueRowLineWidget {
            objectName: card.objectName + "Rating"
            width: parent.width
            keyText: Strings.keyReviewRating
            valueText: card.review.rating || ""
        }
        Rectangle { width: parent.width; height: 1; color: card.Material.primary }
        CustomTextWithKeyValueRowLineWidget {
            objectName: card.objectName + "Comment"
            width: parent.width
            keyText: Strings.keyReviewComments
            valueText: card.review.comment || ""
        }
    }
}
