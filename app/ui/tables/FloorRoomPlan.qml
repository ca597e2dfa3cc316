pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import TilomaEPOS

// One room of the floor plan, scaled to its area by the controller's rules, scrolling both ways
// when it does not fit. Only the tables in or near sight have tiles, and none while the room is
// not shown. Tiles follow the controller's occupancy without being rebuilt, so a table that takes
// or loses a bill changes colour in place.
Flickable {
    id: plan

    // One entry of the controller's rooms, and its place among them.
    property var room
    property int roomIndex: 0
    // False while the room is out of sight: it then holds no tiles.
    property bool active: true
    // A TablesPageController or a TablePickerController.
    property FloorPlanController controller
    // Room left around the canvas on every side.
    property real padding: 0
    // Tables with a bill are drawn faded.
    property bool dimOccupied: false

    signal tableTapped(var tableNumber)

    readonly property var _geometry: controller && room
                                     ? controller.planGeometry(room.columns, room.rows, width, height)
                                     : ({ unit: 40, canvasWidth: 0, canvasHeight: 0 })
    readonly property real unit: _geometry.unit

    clip: true
    contentWidth: _geometry.canvasWidth + 2 * padding
    contentHeight: _geometry.canvasHeight + 2 * padding
    boundsBehavior: Flickable.StopAtBounds
    ScrollIndicator.vertical: ScrollIndicator {}
    ScrollIndicator.horizontal: ScrollIndicator {}

    Item {
        x: plan.padding
        y: plan.padding
        width: plan._geometry.canvasWidth
        height: plan._geometry.canvasHeight

        Repeater {
            model: FloorTileModel {
                objectName: "floorTiles"
                controller: plan.controller
                roomIndex: plan.roomIndex
                active: plan.active && plan.visible
                viewport: plan.unit > 0 ? Qt.rect((plan.contentX - plan.padding) / plan.unit,
                                                  (plan.contentY - plan.padding) / plan.unit,
                                                  plan.width / plan.unit, plan.height / plan.unit)
                                        : Qt.rect(0, 0, 0, 0)
            }

            delegate: TableTile {
                required property var modelData
                readonly property var bill: plan.controller ? plan.controller.occupancy[String(modelData.tableNumber)] : undefined
                readonly property rect place: plan.controller
                                              ? plan.controller.tableRect(modelData.posX, modelData.posY, modelData.width,
                                                                          modelData.height, plan.unit)
                                              : Qt.rect(0, 0, 0, 0)

                objectName: "tableTile_" + modelData.tableNumber
                x: place.x
                y: place.y
                width: place.width
                height: place.height
                labelText: modelData.labelText
                circle: modelData.circle
                occupied: bill !== undefined
                detailText: occupied ? bill.totalText : modelData.seatsText
                paidText: occupied ? bill.paidText : ""
                opacity: occupied && plan.dimOccupied ? 0.75 : 1
                onTapped: plan.tableTapped(modelData.tableNumber)
            }
        }
    }
}
