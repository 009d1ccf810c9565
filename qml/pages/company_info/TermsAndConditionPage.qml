import QtQuick
import "../../platform"

PlaceholderScreen {
    objectName: "termsPage"
    screenTitle: "Terms and condition"
}
