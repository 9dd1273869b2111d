/*
 * Turns mouse events on the view into delegate calls. m_pressing is set by the press and cleared
 * by the release or the lost grab, whichever comes first, so one press reports at most one end.
 */
#include "RwAirplayView.h"

#include "UIButton.h"

#include <QMouseEvent>

RwAirplayView::RwAirplayView(const QRectF &frame) : UIView(frame)
{
    m_button = UIButton::buttonWithType(UIButton::Type::Custom);
    m_button->setFrame(bounds());
    m_button->setImage(UIImage::imageNamed(QStringLiteral("playh_push_btn")));
    m_button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The press is watched by this view, as a recogniser that never cancels the button's touches.
    m_button->setAttribute(Qt::WA_TransparentForMouseEvents);
    addSubview(m_button);
}

void RwAirplayView::mousePressEvent(QMouseEvent *event)
{
    m_pressing = true;
    if (m_delegate)
        m_delegate->airplayButtonTouchedDown();
    event->accept();
}

void RwAirplayView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressing)
        return;
    m_pressing = false;
    if (!m_delegate)
        return;
    if (bounds().contains(event->position()))
        m_delegate->airplayButtonTouchedUpInside();
    else
        m_delegate->airplayButtonTouchedUpOutside();
}

bool RwAirplayView::event(QEvent *event)
{
    // A release clears m_pressing first, so an ungrab that follows it is not reported as a
    // failure.
    if (event->type() == QEvent::UngrabMouse && m_pressing) {
        m_pressing = false;
        if (m_delegate)
            m_delegate->airplayButtonTouchFailed();
    }
    // The base class must still get the event, as it dispatches presses and releases to the
    // handlers above.
    return UIView::event(event);
}
