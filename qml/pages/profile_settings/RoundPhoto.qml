import QtQuick

// A photo cropped to fill a circle. A photo that cannot be loaded shows the
// placeholder instead.
Canvas {
    id: canvas
    property url source
    readonly property url placeholder: "qrc:/assets/images/demo_image.jpg"
    Accessible.ignored: true

    Image {
        id: probe
        visible: false
        asynchronous: true
        source: canvas.source.toString() === "" ? canvas.placeholder : canvas.source
        onStatusChanged: {
            if (status === Image.Error && source !== canvas.placeholder)
                source = canvas.placeholder
            canvas.requestPaint()
        }
    }
    onSourceChanged: probe.source = source.toString() === "" ? placeholder : source
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.save()
        ctx.beginPath()
        ctx.arc(width / 2, height / 2, Math.min(width, height) / 2, 0, 2 * Math.PI)
        ctx.closePath()
        ctx.fillStyle = "#EEEEEE"
        ctx.fill()
        ctx.clip()
        if (probe.status === Image.Ready && probe.implicitWidth > 0 && probe.implicitHeight > 0) {
            // Cover the circle: the shorter side fills it, the longer is cut.
            const scale = Math.max(width / probe.implicitWidth, height / probe.implicitHeight)
            const w = probe.implicitWidth * scale
            const h = probe.implicitHeight * scale
            ctx.drawImage(probe, (width - w) / 2, (height - h) / 2, w, h)
        }
        ctx.restore()
    }
}
