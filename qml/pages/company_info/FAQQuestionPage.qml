import QtQuick
import "../../platform"

PlaceholderScreen {
    objectName: "faqQuestionPage"
    screenTitle: "FAQ"
}
