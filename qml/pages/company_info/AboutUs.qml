import QtQuick
import "../../platform"

PlaceholderScreen {
    objectName: "aboutUsPage"
    screenTitle: "About Us"
}
