/*
 * Builds a modal-looking box with title, message, optional content view and buttons, and shows it
 * over the key window. Each button knows its index, and a press goes from pressButton() to the
 * button's own action or to the delegate, then through dismissal. Dismissing also schedules the
 * alert's deletion, so an alert is shown once and its pointer must not be kept afterwards.
 * layoutSubviews() computes all frames again whenever the parts change, working from the sizes
 * asked for and not from the current frames.
 */
#include "UIAlertView.h"

#include "UIApplication.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UIWindow.h"

#include <cmath>

namespace {
constexpr double kBoxWidth = 270;
constexpr double kButtonHeight = 44;
// The room between the box's edges and its texts, and between the box and the window's edges.
constexpr double kPadding = 16;
constexpr double kWindowMargin = 20;

// Alerts in the order they were shown. An alert deleted without being dismissed leaves a null
// entry, which visibleAlerts() skips.
QList<QPointer<UIAlertView>> &showing()
{
    static QList<QPointer<UIAlertView>> alerts;
    return alerts;
}
} // namespace

UIAlertView::UIAlertView(const QString &title, const QString &message, UIAlertViewDelegate *delegate,
                         const QString &cancelButtonTitle, const QStringList &otherButtonTitles)
    : UIView(QRectF())
    , m_title(title)
    , m_message(message)
    , m_delegate(delegate)
    , m_box(new UIView)
    , m_titleLabel(new UILabel)
    , m_messageLabel(new UILabel)
{
    setBackgroundColor(QColor(0, 0, 0, 90));
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_box->setBackgroundColor(QColor(248, 248, 248));
    m_box->setCornerRadius(12);
    m_box->setClipsToBounds(true);
    m_box->setAutoresizesSubviews(false); // its layout places every part
    addSubview(m_box);
    m_titleLabel->setFont(UIFont::boldSystemFontOfSize(17));
    m_titleLabel->setTextAlignment(NSTextAlignment::Center);
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setText(title);
    m_messageLabel->setFont(UIFont::systemFontOfSize(13));
    m_messageLabel->setTextAlignment(NSTextAlignment::Center);
    m_messageLabel->setNumberOfLines(0);
    m_messageLabel->setText(message);
    m_box->addSubview(m_titleLabel);
    m_box->addSubview(m_messageLabel);
    // A cancel button takes index 0 and the others follow in order; without one, the others begin
    // at 0. The labels and the box must exist by now, because add() lays them out.
    if (!cancelButtonTitle.isEmpty())
        m_cancelIndex = add(cancelButtonTitle, {});
    for (const QString &other : otherButtonTitles)
        add(other, {});
}

// The index returned is the position in m_buttons, and the press handler captures it, so entries
// must not be removed or reordered. The layout runs again each time since the number of buttons
// decides how they are arranged.
int UIAlertView::add(const QString &title, std::function<void()> action)
{
    const int index = int(m_buttons.size());
    auto *button = new UIButton(QRectF(), UIButton::Type::System);
    button->setTitle(title);
    button->setTitleFont(index == m_cancelIndex ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(17));
    button->setBorder(0.5, QColor(200, 200, 200));
    button->addTarget([this, index](UIControl *) { pressButton(index); }, UIControlEventTouchUpInside);
    m_box->addSubview(button);
    m_buttons.push_back({title, std::move(action), button});
    layoutSubviews();
    return index;
}

int UIAlertView::addButtonWithTitle(const QString &title)
{
    return add(title, {});
}

int UIAlertView::addButton(const QString &title, std::function<void()> action)
{
    return add(title, std::move(action));
}

void UIAlertView::setContentView(UIView *view)
{
    // The alert disposes of the content view it replaces. Passing the same view again keeps it and
    // only takes its size anew.
    if (m_contentView && m_contentView != view) {
        m_contentView->removeFromSuperview();
        m_contentView->deleteLater();
    }
    m_contentView = view;
    // The size asked for is stored because layoutSubviews() may shrink the view's frame; reading
    // the frame later would lose the original wish.
    m_contentSize = view ? view->frame().size() : QSizeF();
    if (view)
        m_box->addSubview(view);
    layoutSubviews();
}

QString UIAlertView::buttonTitleAtIndex(int index) const
{
    return index >= 0 && index < int(m_buttons.size()) ? m_buttons[size_t(index)].title : QString();
}

UIButton *UIAlertView::buttonAtIndex(int index) const
{
    return index >= 0 && index < int(m_buttons.size()) ? m_buttons[size_t(index)].view : nullptr;
}

QList<UIAlertView *> UIAlertView::visibleAlerts()
{
    QList<UIAlertView *> alerts;
    for (const QPointer<UIAlertView> &alert : std::as_const(showing()))
        if (alert && alert->m_visible)
            alerts.append(alert.data());
    return alerts;
}

void UIAlertView::show()
{
    // Without a key window nothing happens: the alert stays invisible, and no delegate call or
    // deletion follows.
    UIWindow *window = UIApplication::sharedApplication().keyWindow();
    if (!window || m_visible)
        return;
    // The frame is set before the layout, which takes the available room from it.
    setFrame(window->bounds());
    window->addSubview(this);
    m_visible = true;
    showing().append(this);
    layoutSubviews();
}

void UIAlertView::pressButton(int index)
{
    // The visibility test also drops a second press that arrives between the dismissal and the
    // actual deletion.
    if (!m_visible || index < 0 || index >= int(m_buttons.size()))
        return;
    if (m_buttons[size_t(index)].action) {
        // The copy does not depend on m_buttons while it runs. Dismissal comes first, so the
        // action finds this alert gone from the window and can show another. A button with an
        // action does not report clickedButtonAtIndex(), though didDismissWithButtonIndex() is
        // still sent.
        const auto action = m_buttons[size_t(index)].action;
        dismissWithClickedButtonIndex(index, true);
        action();
        return;
    }
    // The delegate hears of the click while the alert is still up. If it dismisses the alert
    // itself, the call below finds m_visible false and returns, so the dismissal is reported once.
    if (m_delegate)
        m_delegate->clickedButtonAtIndex(this, index);
    dismissWithClickedButtonIndex(index, true);
}

void UIAlertView::dismissWithClickedButtonIndex(int index, bool)
{
    if (!m_visible)
        return;
    // Cleared before the delegate is called, so that a dismissal from within
    // didDismissWithButtonIndex() returns at once.
    m_visible = false;
    showing().removeAll(QPointer<UIAlertView>(this));
    removeFromSuperview();
    if (m_delegate)
        m_delegate->didDismissWithButtonIndex(this, index);
    // Deletion waits for the event loop, as this often runs inside the handler of a button that
    // the alert owns.
    deleteLater();
}

// A content view given less width than it asked for (a turn made the window narrower) needs more
// height for the same content, as a text wraps into more lines: it is asked again at that width.
double UIAlertView::contentHeightAt(double width) const
{
    // Content that asked for 300 x 100 and gets a width of 240 becomes 130 high if it then needs
    // 130, but stays at 100 if it needs only 80.
    if (!m_contentView || width >= m_contentSize.width())
        return m_contentSize.height();
    return qMax(m_contentSize.height(), m_contentView->sizeThatFits(QSizeF(width, 0)).height());
}

// The box is as wide as its content view asks (never narrower than a plain alert) and as tall
// as its parts, both within the window: a content view that does not fit gives up the
// difference, so a text view wraps its text at the width that shows and scrolls the rest.
void UIAlertView::layoutSubviews()
{
    // Before show() the frame is empty; the room then counts as unlimited, so that the parts are
    // not squeezed to nothing.
    const QSizeF room = frame().size().isEmpty() ? QSizeF(qInf(), qInf())
                                                 : frame().size() - QSizeF(2 * kWindowMargin, 2 * kWindowMargin);
    // Even, so that two buttons side by side each take whole points.
    const double boxWidth = 2 * std::floor(qMax(0.0, qMin(qMax(kBoxWidth, m_contentSize.width() + 2 * kPadding), room.width())) / 2);
    // Content 300 wide asks for a box of 332. In a window 320 wide the room is 280, so the box
    // gets 280 and its inside 248.
    const double inner = qMax(0.0, boxWidth - 2 * kPadding);
    const QSizeF titleSize = UIFont::sizeOfText(m_title, m_titleLabel->font(), inner, 0);
    const QSizeF messageSize = UIFont::sizeOfText(m_message, m_messageLabel->font(), inner, 0);
    // The 4 points are the gap below the title. They count in the height and in y but not in the
    // label's own frame, and vanish with an empty title.
    const double titleHeight = m_title.isEmpty() ? 0 : titleSize.height() + 4;
    const double messageHeight = m_message.isEmpty() ? 0 : messageSize.height();
    const bool sideBySide = m_buttons.size() == 2;
    // Two buttons share one row of 44; three are stacked to 132, and none take no height.
    const double buttonsHeight = sideBySide ? kButtonHeight : kButtonHeight * double(m_buttons.size());
    const double contentGap = m_contentView ? 8 : 0;
    const double fixedHeight = 20 + titleHeight + messageHeight + contentGap + 20 + buttonsHeight;
    const double contentWidth = qMin(m_contentSize.width(), inner);
    // Only the content gives way in height: with a room of 300 and fixed parts of 200 it gets at
    // most 100, and nothing once the fixed parts fill the room.
    const QSizeF contentSize(contentWidth, qMax(0.0, qMin(contentHeightAt(contentWidth), room.height() - fixedHeight)));

    double y = 20;
    m_titleLabel->setFrame(QRectF(kPadding, y, inner, m_title.isEmpty() ? 0 : titleSize.height()));
    y += titleHeight;
    m_messageLabel->setFrame(QRectF(kPadding, y, inner, messageHeight));
    y += messageHeight;
    if (m_contentView) {
        m_contentView->setFrame(QRectF((boxWidth - contentSize.width()) / 2, y + contentGap, contentSize.width(), contentSize.height()));
        y += contentGap + contentSize.height();
    }
    y += 20;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        UIButton *button = m_buttons[i].view;
        if (sideBySide)
            button->setFrame(QRectF(i * boxWidth / 2, y, boxWidth / 2, kButtonHeight));
        else
            button->setFrame(QRectF(0, y + i * kButtonHeight, boxWidth, kButtonHeight));
    }
    // After the buttons, y has passed every part and is the height of the box.
    y += buttonsHeight;
    QRectF box(0, 0, boxWidth, y);
    box.moveCenter(QRectF(QPointF(), frame().size()).center());
    m_box->setFrame(box);
}
