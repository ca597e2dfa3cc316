import QtQuick
import TilomaEPOS

// What a modal dialog, sheet or drawer lays over the screen behind it (as `Overlay.modal`): the
// theme's dim, which darkens in both themes. The style's own lightens the dark theme.
Rectangle {
    color: PosTheme.modalDim
    Behavior on opacity { NumberAnimation { duration: 150 } }
}
