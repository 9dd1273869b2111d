#pragma once

#include "AddCustomChannelPageBase.h"

// The tablet's add-channel page: a 540 × 540 form sheet in its own navigation controller,
// closed with its Close button. Its layout is built at once and does not change on rotation.
class AddCustomChannelPage : public AddCustomChannelPageBase
{
public:
    explicit AddCustomChannelPage(const QRectF &frame);
    // The Close button: dismisses the page.
    void onTapBackButton();

protected:
    void loadView() override;

private:
    QRectF m_frame;
};
