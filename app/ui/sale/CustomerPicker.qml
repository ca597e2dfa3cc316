pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// Finds one of the venue's back-office customers, or adds a new one. show() opens it; each
// showing ends exactly once with finished(customer): a TillCustomer (for C++, which attaches
// it) or null when the sheet is dismissed.
BottomSheet {
    id: sheet

    readonly property alias controller: controller

    signal finished(var customer)

    function show() {
        controller.open()
        open()
    }

    readonly property string _searchPath: "M15.5 14h-.79l-.28-.27A6.47 6.47 0 0 0 16 9.5 6.5 6.5 0 1 0 9.5 16c1.61 0 3.09-.59 4.23-1.57l.27.28v.79l5 4.99L20.49 19l-4.99-5zm-6 0C7.01 14 5 11.99 5 9.5S7.01 5 9.5 5 14 7.01 14 9.5 11.99 14 9.5 14z"
    readonly property string _addPersonPath: "M15 12c2.21 0 4-1.79 4-4s-1.79-4-4-4-4 1.79-4 4 1.79 4 4 4zm-9-2V7H4v3H1v2h3v3h2v-3h3v-2H6zm9 4c-2.67 0-8 1.34-8 4v2h16v-2c0-2.66-5.33-4-8-4z"

    // 70 % of the window, lifted by the on-screen keyboard (the sheet pads its foot by it).
    height: Math.min(_windowHeight, _windowHeight * 0.7 + _keyboard)

    onOpened: searchInput.forceActiveFocus()
    onClosed: controller.dismiss()

    CustomerPickerController {
        id: controller
        objectName: "customerPickerController"
        appContext: AppContext
        onFinished: function(customer) {
            newCustomerDialog.close()
            sheet.close()
            sheet.finished(customer)
        }
    }

    NewCustomerDialog {
        id: newCustomerDialog
        objectName: "newCustomerDialog"
        parent: Overlay.overlay
        controller: sheet.controller.newCustomer
    }

    Item {
        width: parent.width
        // The handle takes 28 of the sheet's height.
        height: Math.max(0, sheet.height - sheet.topPadding - sheet.bottomPadding - 28)

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Label {
                    Layout.fillWidth: true
                    text: "Customer"
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    color: PosTheme.scheme.onSurface
                }

                Button {
                    id: newButton
                    objectName: "customerPickerNew"
                    flat: true
                    text: "New"
                    onClicked: controller.addNew()
                    contentItem: RowLayout {
                        spacing: 6
                        PosIcon {
                            path: sheet._addPersonPath
                            oddEven: false
                            size: 20
                            color: PosTheme.brand
                        }
                        Label {
                            text: newButton.text
                            textFormat: Text.PlainText
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            color: PosTheme.brand
                        }
                    }
                }
            }

            // Outlined, with the search icon in front.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 48
                radius: 4
                color: "transparent"
                border.width: searchInput.activeFocus ? 2 : 1
                border.color: searchInput.activeFocus ? PosTheme.scheme.primary : PosTheme.scheme.outline

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 10

                    PosIcon {
                        path: sheet._searchPath
                        oddEven: false
                        size: 20
                        color: PosTheme.hint
                    }

                    TextField {
                        id: searchInput
                        objectName: "customerSearchField"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        background: null
                        leftPadding: 0
                        rightPadding: 0
                        topPadding: 0
                        bottomPadding: 0
                        font.pixelSize: 16
                        color: PosTheme.scheme.onSurface
                        placeholderText: "Search name, phone or email"
                        selectByMouse: true
                        inputMethodHints: Qt.ImhNoPredictiveText
                        text: controller.searchText
                        onTextChanged: controller.searchText = text
                    }
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                BusyIndicator {
                    objectName: "customerPickerSpinner"
                    anchors.centerIn: parent
                    visible: controller.view === CustomerPickerController.Loading
                    running: visible
                }

                Label {
                    objectName: "customerPickerStatus"
                    anchors.fill: parent
                    anchors.margins: controller.view === CustomerPickerController.Error ? 24 : 0
                    visible: controller.view === CustomerPickerController.Error
                             || controller.view === CustomerPickerController.Empty
                    text: controller.statusText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 14
                    color: controller.view === CustomerPickerController.Error ? PosTheme.hint
                                                                               : PosTheme.scheme.onSurface
                }

                ListView {
                    id: list
                    objectName: "customerPickerList"
                    anchors.fill: parent
                    clip: true
                    visible: controller.view === CustomerPickerController.List
                    model: controller.results
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollIndicator.vertical: ScrollIndicator {}

                    delegate: ItemDelegate {
                        id: row
                        required property int index
                        required property var modelData
                        objectName: "customerRow" + index
                        width: ListView.view.width
                        padding: 8
                        onClicked: controller.pick(index)

                        contentItem: RowLayout {
                            spacing: 12

                            Rectangle {
                                Layout.preferredWidth: 40
                                Layout.preferredHeight: 40
                                radius: 20
                                color: PosTheme.brandTint
                                Label {
                                    anchors.centerIn: parent
                                    text: row.modelData.initial
                                    textFormat: Text.PlainText
                                    font.pixelSize: 16
                                    font.weight: Font.DemiBold
                                    color: PosTheme.brand
                                }
                            }

                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    Layout.fillWidth: true
                                    text: row.modelData.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: 16
                                    color: PosTheme.scheme.onSurface
                                }
                                Label {
                                    Layout.fillWidth: true
                                    visible: text !== ""
                                    text: row.modelData.subtitle
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: 13
                                    color: PosTheme.hint
                                }
                            }

                            Rectangle {
                                visible: row.modelData.chip !== ""
                                implicitWidth: children[0].implicitWidth + 16
                                implicitHeight: children[0].implicitHeight + 8
                                radius: height / 2
                                color: PosTheme.brandTint
                                Label {
                                    anchors.centerIn: parent
                                    text: row.modelData.chip
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                    color: PosTheme.brand
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
