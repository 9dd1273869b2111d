#pragma once

#include "UIView.h"

#include <functional>

class UIImageView;

// The house banner both banner networks show: a picture from the setting "AdBannerAddress",
// scaled to fit, whose tap opens "AdBannerLink". Main thread only.
class HouseBannerView : public UIView
{
    Q_OBJECT
public:
    explicit HouseBannerView(const QRectF &frame = QRectF());

    bool hasAd() const { return m_hasAd; }
    void layoutSubviews() override;

protected:
    // Fetches the picture and then tells whether there is an ad (no address: none). `done` is
    // not called when the view went away meanwhile.
    void loadPicture(std::function<void(bool hasAd)> done);
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_hasAd = false;
    UIImageView *m_picture;
};
