import QtQuick
import QtQuick.Controls
import TilomaEPOS

// One day of the date-range picker's month. The month hands it its state (flags of
// DateRangePickerController.dayState) and whether it belongs to the month shown.
Item {
    id: cell

    required property var model
    property int flags: 0
    property bool inMonth: false

    readonly property bool selectable: inMonth && (flags & DateRangePickerController.Selectable)
    readonly property bool endpoint: (flags & DateRangePickerController.Start) || (flags & DateRangePickerController.End)

    objectName: inMonth ? "rangeDay_" + cell.model.year + "_" + (cell.model.month + 1) + "_" + cell.model.day : ""
    implicitWidth: 44
    implicitHeight: 40
    // Hidden, not invisible: the month's grid still keeps its place.
    opacity: inMonth ? 1 : 0

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: 2
        visible: (cell.flags & DateRangePickerController.InRange) && !cell.endpoint
        color: PosTheme.alpha(PosTheme.brand, 0.18)
    }
    Rectangle {
        anchors.centerIn: parent
        width: 36
        height: 36
        radius: 18
        color: cell.endpoint ? PosTheme.brand : "transparent"
        border.width: (cell.flags & DateRangePickerController.Today) && !cell.endpoint ? 1 : 0
        border.color: PosTheme.brand
    }
    Label {
        anchors.centerIn: parent
        text: cell.model.day
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.weight: cell.endpoint ? Font.DemiBold : Font.Normal
        color: cell.endpoint ? "white" : PosTheme.scheme.onSurface
        opacity: cell.selectable ? 1 : 0.38
    }
}
