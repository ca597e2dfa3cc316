import QtQuick
import QtQuick.Controls.Material

ApplicationWindow {
    id: window
    width: 1280
    height: 720
    visible: true
    title: "TilomaEPOS"
    Material.theme: Material.Light
}
