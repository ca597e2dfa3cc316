import QtQuick
import QtQuick.Controls
import TilomaEPOS

// One month of the date-range picker. The month grid marks its days itself (the days take
// nothing from outside), so their states are handed to them here whenever the choice changes.
MonthGrid {
    id: grid

    property DateRangePickerController picker

    function markDays() {
        if (!grid.picker || !grid.contentItem)
            return
        const days = grid.contentItem.children
        for (let i = 0; i < days.length; ++i) {
            const day = days[i]
            if (!("flags" in day))
                continue
            day.inMonth = day.model.month === grid.month
            day.flags = grid.picker.dayState(day.model.year, day.model.month + 1, day.model.day)
        }
    }

    spacing: 0
    delegate: RangeDay {}

    // A date from the grid is the start of its day in UTC.
    onClicked: date => {
        if (grid.picker && date.getUTCMonth() === grid.month)
            grid.picker.tap(date.getUTCFullYear(), date.getUTCMonth() + 1, date.getUTCDate())
    }
    Component.onCompleted: {
        // Days and the week's first day as in the UK (set here: the type has no QML declaration).
        grid.locale = Qt.locale("en_GB")
        grid.markDays()
    }

    Connections {
        target: grid.contentItem
        function onChildrenChanged() { grid.markDays() }
    }
    Connections {
        target: grid.picker
        function onSelectionChanged() { grid.markDays() }
    }
}
