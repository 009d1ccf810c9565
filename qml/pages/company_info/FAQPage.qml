import QtQuick
import "../../platform"

PlaceholderScreen {
    objectName: "faqPage"
    screenTitle: "FAQ"
}
