#pragma once

#include <QVariantMap>

class DetailViewPage;

// What a row tap in any of the tablet's three lists does before the list's own steps.
namespace TabletRowTap {

// Shows the channel in the detail page, when the master pane has handed one over yet.
void show(DetailViewPage *page, const QVariantMap &channel);
// While the list is in guide mode (`Appstate` "0") a tap plays nothing.
bool inGuideMode();
// On a cellular connection the channel list does not allow, an alert refuses the tap.
bool refusedOnCellular();
// Asks the detail page to check and play the channel.
void requestPlay(const QVariantMap &channel);
void postAddRecentSuccess();

} // namespace TabletRowTap
