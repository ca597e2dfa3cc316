pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The date-range picker: the months from the controller's first day to today, one under the
// other, a tap for the first day and one for the last, then "Save" or "Cancel". Its rules live in
// DateRangePickerController; "Save" emits saved().
PosDialog {
    id: dialog

    property DateRangePickerController picker

    signal saved()

    function show() {
        dialog.picker.open()
        // Set here rather than bound: the months follow the day the picker opens on.
        calendar.from = dialog.picker.firstDay
        calendar.to = dialog.picker.lastDay
        open()
    }


    // The months run edge to edge under a header of its own.
    maxWidth: 380
    height: Math.min(600, Math.max(0, windowHeight - 2 * margin))
    padding: 0
    topPadding: 0
    bottomPadding: 0
    actionsInset: 24
    onOpened: months.positionViewAtIndex(dialog.picker.lastMonthIndex, ListView.End)

    header: ColumnLayout {
        spacing: 4
        Label {
            Layout.topMargin: 20
            Layout.leftMargin: 24
            text: dialog.picker ? dialog.picker.titleText : ""
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: PosTheme.hint
        }
        Label {
            objectName: "rangePickerText"
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.fillWidth: true
            text: dialog.picker ? dialog.picker.rangeText : ""
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: PosTheme.scheme.onSurface
            elide: Text.ElideRight
        }
        DayOfWeekRow {
            id: weekdays
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            // Weekday names and the week's first day as in the UK.
            Component.onCompleted: weekdays.locale = Qt.locale("en_GB")
            delegate: Label {
                required property string narrowName
                text: narrowName
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: PosTheme.hint
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: PosTheme.scheme.outlineVariant
        }
    }

    ListView {
        id: months
        objectName: "rangePickerMonths"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        spacing: 8
        ScrollIndicator.vertical: ScrollIndicator {}
        model: CalendarModel {
            id: calendar
            Component.onCompleted: {
                if (dialog.picker) {
                    calendar.from = dialog.picker.firstDay
                    calendar.to = dialog.picker.lastDay
                }
            }
        }
        delegate: ColumnLayout {
            id: monthBlock
            required property int month
            required property int year
            width: ListView.view.width
            spacing: 4

            Label {
                Layout.leftMargin: 24
                Layout.topMargin: 8
                text: dialog.picker ? dialog.picker.monthTitle(monthBlock.year, monthBlock.month + 1) : ""
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: PosTheme.scheme.onSurface
            }

            RangeMonth {
                objectName: "rangePickerMonth_" + monthBlock.year + "_" + (monthBlock.month + 1)
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                month: monthBlock.month
                year: monthBlock.year
                picker: dialog.picker
            }
        }
    }

    actions: [
        Button {
            objectName: "rangePickerCancel"
            text: "Cancel"
            flat: true
            onClicked: dialog.close()
        },
        Button {
            objectName: "rangePickerSave"
            text: "Save"
            flat: true
            enabled: dialog.picker ? dialog.picker.canSave : false
            Material.foreground: PosTheme.brand
            onClicked: {
                dialog.close()
                dialog.saved()
            }
        }
    ]
}
