#pragma once

#include "AddCustomChannelPageBase.h"

// The tablet's add-channel page: a 540 × 540 form sheet in its own navigation controller,
// closed with its Close button. Its layout is built at once and does not change on rotation;
// the help page below the form takes the height the sheet has.
class AddCustomChannelPage : public AddCustomChannelPageBase
{
public:
    explicit AddCustomChannelPage(const QRectF &frame);
    // The Close button: dismisses the page.
    void onTapBackButton();

protected:
    void loadView() override;
    // The help page reaches down to the page's foot, whatever the sheet's height: its own
    // scrolling then shows all of it in a short window. Its loading indicator stays in its middle.
    void viewDidLayoutSubviews() override;

private:
    QRectF m_frame;
};
