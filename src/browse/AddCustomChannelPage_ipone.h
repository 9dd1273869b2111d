#pragma once

#include "AddCustomChannelPageBase.h"

// The phone's add-channel page: the centre of the drawer, inside a MenuNavigationController,
// with the side-menu button on its left. It lays itself out again for each orientation.
class AddCustomChannelPage_ipone : public AddCustomChannelPageBase
{
public:
    // Only sizes the page; the parts are built when the view loads.
    explicit AddCustomChannelPage_ipone(const QRectF &frame);
    // The side-menu button: opens or closes the drawer's left pane.
    void leftDrawerButtonPress();

    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    QRectF m_frame;
};
