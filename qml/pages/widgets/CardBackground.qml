import QtQuick

// A card's rounded background that the scene graph draws as opaque. A
// Rectangle with a radius is blended as a whole, and a blended shape under a
// card's texts keeps them from being drawn together with the next card's:
// each card in a list then costs a dozen draw calls more on every frame of a
// scroll. Here three plain rectangles make the card's body and four rounded
// squares its smooth corners; the corners lie inside the card's padding, away
// from its texts.
Item {
    id: background
    property color color: "white"
    property real radius: 10

    // Three bands that do not overlap: no pixel is filled twice.
    Rectangle {
        x: background.radius
        width: background.width - 2 * background.radius
        height: background.radius
        color: background.color
    }
    Rectangle {
        y: background.radius
        width: background.width
        height: background.height - 2 * background.radius
        color: background.color
    }
    Rectangle {
        x: background.radius
        y: background.height - background.radius
        width: background.width - 2 * background.radius
        height: background.radius
        color: background.color
    }
    Repeater {
        model: 4
        Rectangle {
            required property int index
            x: index % 2 ? background.width - width : 0
            y: index < 2 ? 0 : background.height - height
            width: 2 * background.radius
            height: width
            radius: background.radius
            color: background.color
        }
    }
}
