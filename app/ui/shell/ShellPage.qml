import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TilomaEPOS

// The signed-in terminal: eight sections behind the rail (desktop) or the drawer (tablet and
// phone), the status badge, the current order and sign-out.
Item {
    id: shellPage

    readonly property alias controller: shell
    readonly property bool compact: PosLayoutX.useCompactNav

    ShellController {
        id: shell
        appContext: AppContext
    }

    ShellTitleBar {
        id: titleBar
        objectName: "shellTitleBar"
        visible: !shellPage.compact
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        status: shell.badge
    }

    ShellTopBar {
        id: topBar
        objectName: "shellTopBar"
        visible: shellPage.compact
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        status: shell.badge
        sectionIcon: shell.sectionIcon
        sectionLabel: shell.sectionLabel
        onMenuRequested: drawer.open()
    }

    // A refused sign-in is said in words under the bar: a touch screen shows no tooltip.
    Rectangle {
        id: syncNotice
        objectName: "shellSyncNotice"
        visible: shell.badge.notice !== ""
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: shellPage.compact ? topBar.bottom : titleBar.bottom
        height: visible ? noticeRow.implicitHeight + 16 : 0
        color: PosTheme.scheme.errorContainer

        Row {
            id: noticeRow
            x: 12
            y: 8
            width: parent.width - 24
            spacing: 8
            PosIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "warning"
                size: 18
                color: PosTheme.scheme.onErrorContainer
            }
            Label {
                objectName: "shellSyncNoticeText"
                width: parent.width - 26
                anchors.verticalCenter: parent.verticalCenter
                text: shell.badge.notice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: PosTheme.scheme.onErrorContainer
            }
        }
    }

    ShellNavRail {
        id: rail
        objectName: "shellRail"
        visible: !shellPage.compact
        anchors.left: parent.left
        anchors.top: syncNotice.bottom
        anchors.bottom: parent.bottom
        width: 208
        destinations: shell.destinations
        selectedIndex: shell.sectionIndex
        onSelect: index => shell.select(index)
        onLogout: shellPage.logout()
    }

    Drawer {
        id: drawer
        objectName: "shellDrawer"
        edge: Qt.LeftEdge
        Overlay.modal: PosModalDim {}
        interactive: shellPage.compact
        width: Math.min(304, shellPage.width * 0.85)
        height: shellPage.height

        ShellNavRail {
            objectName: "drawerRail"
            anchors.fill: parent
            inDrawer: true
            destinations: shell.destinations
            selectedIndex: shell.sectionIndex
            onSelect: index => {
                shell.select(index)
                drawer.close()
            }
            onLogout: {
                drawer.close()
                shellPage.logout()
            }
        }
    }

    Item {
        id: pageArea
        objectName: "shellPageArea"
        anchors.left: shellPage.compact ? parent.left : rail.right
        anchors.right: parent.right
        anchors.top: syncNotice.bottom
        anchors.bottom: parent.bottom
        clip: true

        BusyIndicator {
            objectName: "shellSpinner"
            anchors.centerIn: parent
            running: !shell.hasOrder
            visible: running
        }

        Loader {
            id: section
            objectName: "shellSection"
            anchors.fill: parent
        }

        // The section's screen follows the current order; the placeholder takes none.
        Binding {
            target: section.item
            property: "currentOrderId"
            value: shell.currentOrderId
            when: section.status === Loader.Ready && shell.sectionTakesOrder && String(shell.sectionPage) !== ""
            restoreMode: Binding.RestoreNone
        }

        Connections {
            target: section.item
            ignoreUnknownSignals: true
            function onNewOrder() { shell.newOrder() }
            function onSwitchOrder(orderId) { shell.switchToOrder(orderId) }
            function onRecall(orderId) { shell.switchToOrder(orderId) }
            function onReports() { shell.goTo("Reports") }
            function onReceipts() { shell.goTo("Receipts") }
            function onTables() { shell.goTo("Table") }
            function onMessage(text, durationMs) { shell.showMessage(text, durationMs) }
            function onOpenPage(page, properties) { shell.openPage(page, properties) }
        }
    }

    // Full pages cover the whole shell, rail and title bar included; they go with the shell.
    StackView {
        id: pageStack
        objectName: "shellPageStack"
        anchors.fill: parent
        z: 10
        visible: depth > 0
        background: Rectangle {
            color: PosTheme.background
            // Nothing underneath a full page takes a tap.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
            }
        }
    }

    Connections {
        target: pageStack.currentItem
        ignoreUnknownSignals: true
        function onClosed() { shell.closePage() }
        function onMessage(text, durationMs) { shell.showMessage(text, durationMs) }
        function onTopMessage(text, durationMs, clearance) { messageBar.showAtTop(text, durationMs, clearance) }
    }

    Connections {
        target: shell
        function onPageRequested(page, properties) {
            const pushed = pageStack.push(page, properties)
            // A full page that shows the sync status gets the shell's.
            if (pushed && "syncStatus" in pushed)
                pushed.syncStatus = shell.badge
        }
        function onPageOpenChanged() {
            if (!shell.pageOpen)
                pageStack.clear()
        }
        function onMessageRequested(text, durationMs) { messageBar.show(text, durationMs) }
    }

    SnackBar {
        id: messageBar
        objectName: "shellMessageBar"
    }

    // Only the current section's screen exists. Screens that take the current order get it (and
    // then follow it through the binding above); the placeholder takes nothing.
    function loadSection() {
        section.source = ""
        section.sourceComponent = undefined
        if (!shell.hasOrder)
            return
        const page = String(shell.sectionPage)
        if (page === "") {
            // The section's texts change only with the section, which loads anew.
            section.setSource(Qt.resolvedUrl("../common/PlaceholderPage.qml"), {
                objectName: "sectionPlaceholder",
                title: shell.sectionLabel,
                icon: shell.sectionIcon,
                body: shell.placeholderBody
            })
            return
        }
        const properties = {}
        if (shell.sectionTakesOrder)
            properties.currentOrderId = shell.currentOrderId
        section.setSource(page, properties)
    }

    Connections {
        target: shell
        function onSectionIndexChanged() { shellPage.loadSection() }
    }

    // The first order opens the first section; later orders only move the binding.
    property bool _hadOrder: false
    Connections {
        target: shell
        function onCurrentOrderIdChanged() {
            if (!shellPage._hadOrder && shell.hasOrder) {
                shellPage._hadOrder = true
                shellPage.loadSection()
            }
        }
    }

    SignOutDialog {
        id: logoutDialog
        objectName: "logoutDialog"
        onFinished: signOut => {
            if (signOut === true)
                shell.signOut()
        }
    }

    function logout() {
        if (shell.signingOut || logoutDialog.visible)
            return
        logoutDialog.open()
    }
}
