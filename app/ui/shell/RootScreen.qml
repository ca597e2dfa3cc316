import QtQuick
import QtQuick.Controls.Material
import TilomaEPOS

// What fills the frame: the splash once per start, then a spinner, the sign-in screen or the
// shell, by the stored session; or why the database cannot be used. A new shell is built for every new session; a fresh scope of the
// same session (after a sign-out that failed) keeps the shell and its current order.
Item {
    id: rootScreen

    readonly property alias controller: root

    RootController {
        id: root
        appContext: AppContext
    }

    Component {
        id: splashComponent
        SplashPage {}
    }

    Component {
        id: spinnerComponent
        Item {
            objectName: "rootSpinner"
            BusyIndicator {
                anchors.centerIn: parent
                running: true
            }
        }
    }

    Component {
        id: signInComponent
        SignInPage {}
    }

    Component {
        id: shellComponent
        ShellPage {}
    }

    Component {
        id: storeFailureComponent
        StoreFailurePage {
            objectName: "storeFailure"
        }
    }

    // Each new key replaces the item, so a new session always gets a fresh shell.
    Loader {
        id: content
        objectName: "rootContent"
        anchors.fill: parent
        // A splash without a clip to play ends while it is being made, before it is handed over.
        onLoaded: {
            const splash = item as SplashPage
            if (splash && splash.controller.finished)
                root.splashDone = true
        }
    }

    Connections {
        target: content.item as SplashPage
        function onDone() { root.splashDone = true }
    }

    function show() {
        const key = root.contentKey
        content.sourceComponent = undefined
        content.sourceComponent = key === "splash" ? splashComponent
                                : key === "spinner" ? spinnerComponent
                                : key === "signin" ? signInComponent
                                : key === "store" ? storeFailureComponent
                                : shellComponent
    }

    Connections {
        target: root
        function onScreenChanged() { rootScreen.show() }
    }

    Component.onCompleted: show()
}
