import QtQuick
import QtQuick.Controls

// A vertically scrolling area whose scroll bar has a lane of its own at the right edge, so that
// nothing pressable lies under it, and stays shown while there is more to scroll to; content is
// laid out to availableWidth. While everything fits the bar is off rather than as-needed: the
// style keeps a bar that has just stopped being needed drawn for a few seconds, so a page that
// overflowed for a moment while laying itself out would otherwise open with a full-length bar.
ScrollView {
    id: view

    clip: true
    contentWidth: availableWidth
    rightPadding: ScrollBar.vertical ? ScrollBar.vertical.width : 0
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    ScrollBar.vertical.policy: contentHeight > availableHeight + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
}
