import QtQuick
import "../../platform"

PlaceholderScreen {
    objectName: "reviewsPage"
    screenTitle: "Reviews"
}
