import QtQuick
import QtQuick.Controls.Material
import QtQuick.Shapes
import BusApp.Screens

// The wave-shaped header of the account screens: three layers of the theme
// colour, each clipped to its own wave. The outlines come from ShapeClipper.
Item {
    id: header
    objectName: "customHeader"
    // The height the waves are drawn for, taken once when the header is
    // made; later changes are not followed.
    property real headerHeight: 150
    property real fixedHeight: 0
    // Passed by callers, never shown.
    property bool showIcon: false
    property string icon
    // The waves follow the screen's width, not the box's.
    readonly property real screenWidth: Window.window ? Window.window.width : width

    implicitHeight: fixedHeight
    Component.onCompleted: fixedHeight = headerHeight

    readonly property color primary: Material.primary
    readonly property var layers: [
        { from: Qt.rgba(primary.r, primary.g, primary.b, 0.4), to: Qt.rgba(primary.r, primary.g, primary.b, 0.2) },
        { from: Qt.rgba(primary.r, primary.g, primary.b, 0.4), to: Qt.rgba(primary.r, primary.g, primary.b, 0.4) },
        { from: primary, to: primary }
    ]

    Repeater {
        model: 3
        delegate: Shape {
            required property int index
            objectName: "headerLayer" + index
            anchors.fill: parent
            // The waves' deep side lies under the start of the text: at the
            // right in a right-to-left page, where the texts begin.
            transform: Scale {
                origin.x: header.width / 2
                xScale: header.LayoutMirroring.enabled ? -1 : 1
            }
            ShapePath {
                strokeWidth: -1
                fillGradient: LinearGradient {
                    x1: 0
                    y1: 0
                    x2: header.width
                    y2: 0
                    GradientStop { position: 0.0; color: header.layers[index].from }
                    GradientStop { position: 1.0; color: header.layers[index].to }
                }
                PathSvg {
                    path: ShapeClipper.svgPath(header.width, header.height, header.screenWidth, header.fixedHeight, index)
                }
            }
        }
    }
}
