pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The shell's Reports section, "End of Day": the X report of the open trading period and the Z
// report that closes it after a confirmation. The rules live in ReportsPageController.
Item {
    id: page

    readonly property alias controller: controller
    readonly property bool phone: PosLayoutX.isPhone

    // For the shell's message bar.
    signal message(string text, int durationMs)

    ReportsPageController {
        id: controller
        appContext: AppContext
        onMessage: (text, durationMs) => page.message(text, durationMs)
    }

    component ReportButton: Button {
        id: button
        property string iconName
        property bool filled: false
        property bool busy: false
        readonly property color _ink: filled ? PosTheme.readableOn(PosTheme.red) : PosTheme.brand

        // A finger's height to hit; the style's insets draw it smaller.
        implicitHeight: 48
        leftPadding: 16
        rightPadding: 18
        enabled: !busy
        background: Rectangle {
            radius: 8
            color: button.filled ? PosTheme.red : "transparent"
            border.width: button.filled ? 0 : 1
            border.color: PosTheme.scheme.outline
            opacity: button.down ? 0.85 : 1
        }
        contentItem: Item {
            // As wide as the row inside (its first child).
            implicitWidth: children[0].implicitWidth
            implicitHeight: 24
            RowLayout {
                anchors.centerIn: parent
                spacing: 8
                ManagementIcon {
                    visible: !button.busy
                    icon: button.iconName
                    size: 20
                    color: button._ink
                }
                BusyIndicator {
                    visible: button.busy
                    running: button.busy
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    padding: 0
                    Material.accent: button._ink
                }
                Label {
                    text: button.text
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: button._ink
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: page.phone ? 16 : 24
        spacing: 16

        GridLayout {
            Layout.fillWidth: true
            columns: page.phone ? 2 : 3
            columnSpacing: 12
            rowSpacing: 12

            Label {
                objectName: "reportsTitle"
                Layout.columnSpan: page.phone ? 2 : 1
                Layout.fillWidth: true
                text: controller.titleText
                textFormat: Text.PlainText
                font.pixelSize: 26
                font.weight: Font.Bold
                color: PosTheme.scheme.onSurface
            }
            ReportButton {
                objectName: "xReportButton"
                Layout.fillWidth: page.phone
                Layout.preferredWidth: page.phone ? 1 : -1
                text: "X Report"
                iconName: "refresh"
                onClicked: controller.refreshX()
            }
            ReportButton {
                objectName: "zReportButton"
                Layout.fillWidth: page.phone
                Layout.preferredWidth: page.phone ? 1 : -1
                text: page.phone ? "Z Report" : "Z Report (reset)"
                iconName: "clock_lock"
                filled: true
                busy: controller.zRunning
                onClicked: zConfirm.open()
            }
        }

        Label {
            objectName: "reportsReadAt"
            Layout.fillWidth: true
            Layout.topMargin: -8
            visible: text !== ""
            text: controller.readText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 13
            color: PosTheme.hint
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "reportsSpinner"
                anchors.centerIn: parent
                visible: controller.reportState === "loading"
                running: visible
            }

            Label {
                objectName: "reportsError"
                anchors.centerIn: parent
                width: Math.min(parent.width, 480)
                visible: controller.reportState === "error"
                text: controller.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 15
                color: PosTheme.scheme.onSurface
            }

            ListView {
                id: body
                objectName: "reportBody"
                anchors.fill: parent
                visible: controller.reportState === "report"
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: controller.lines
                ScrollIndicator.vertical: ScrollIndicator {}
                delegate: Item {
                    id: line
                    required property bool isHeading
                    required property string label
                    required property string value
                    required property bool bold
                    required property int index
                    objectName: "reportLine" + index
                    width: Math.min(ListView.view.width, 720)
                    height: isHeading ? 52 : 36

                    Label {
                        objectName: line.objectName + "Label"
                        anchors.left: parent.left
                        anchors.right: valueLabel.left
                        anchors.rightMargin: 12
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: line.isHeading ? 6 : 8
                        text: line.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: line.isHeading ? 19 : 15
                        font.weight: line.isHeading ? Font.DemiBold : (line.bold ? Font.Bold : Font.Normal)
                        color: PosTheme.scheme.onSurface
                    }
                    Label {
                        id: valueLabel
                        objectName: line.objectName + "Value"
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 8
                        visible: !line.isHeading
                        text: line.value
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        font.weight: line.bold ? Font.Bold : Font.Normal
                        color: PosTheme.scheme.onSurface
                    }
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 1
                        visible: !line.isHeading
                        color: PosTheme.scheme.outlineVariant
                        opacity: 0.6
                    }
                }
            }
        }
    }

    PosDialog {
        id: zConfirm
        objectName: "zConfirmDialog"
        title: controller.confirmTitle
        titleObjectName: "zConfirmTitle"

        Label {
            objectName: "zConfirmText"
            width: parent.width
            text: controller.confirmText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: PosTheme.scheme.onSurface
        }

        actions: [
            Button {
                objectName: "zConfirmCancel"
                text: "Cancel"
                flat: true
                onClicked: zConfirm.close()
            },
            PosFilledButton {
                objectName: "zConfirmRun"
                text: "Run Z"
                fill: PosTheme.red
                onClicked: {
                    zConfirm.close()
                    controller.runZ()
                }
            }
        ]
    }
}
