import QtQuick
import QtQuick.Controls.Material
import TilomaEPOS

// The application frame: title, light and dark themes and the theme mode (dark while the stored
// mode loads); the root screen chooses what fills it.
ApplicationWindow {
    id: window

    readonly property bool dark: AppContext.themeController.dark

    x: 10
    y: 10
    width: 1280
    height: 720
    visible: true
    title: "TilomaEPOS"

    Material.theme: dark ? Material.Dark : Material.Light
    Material.primary: PosTheme.brand
    Material.accent: PosTheme.brand
    Material.background: PosTheme.background
    Material.foreground: PosTheme.scheme.onSurface

    color: PosTheme.background
    // The system's texts are shown as written: the style's buttons and tabs would capitalise them.
    font.capitalization: Font.MixedCase

    // Through a Binding: qmllint in Qt 6.4 has no type for the locale property.
    Binding {
        target: window
        property: "locale"
        value: Qt.locale("en_US")
    }

    // A change of theme moves every themed colour together.
    Binding {
        target: PosTheme
        property: "changeMs"
        value: 200
    }
    Binding {
        target: PosTheme
        property: "isDark"
        value: window.dark
    }

    RootScreen {
        anchors.fill: parent
    }
}
