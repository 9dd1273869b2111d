/*
 * Shows one navigation item in the top bar, or a row of items in a toolbar. showItem ties the
 * item's onChange to refresh, which rebuilds the bar's subviews and then has layoutSubviews place
 * them: the side buttons first, then the title in the room they leave. Views that come from items
 * are borrowed, so the destructors detach them before Qt deletes the bar's children. The
 * navigation bar holds its item by bare pointer, so another item, or null, must be shown before
 * that item is destroyed.
 */
#include "UINavigationBar.h"

#include "Bundle.h"
#include "UIApplication.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIImage.h"
#include "UILabel.h"

#include <QPainter>

namespace {
// A view an item lends to a bar leaves the bar, alive, when the bar goes.
void giveBack(UIView *view, const UIView *bar)
{
    // A view that another bar has taken since is left where it is.
    if (view && view->superview() == bar)
        view->removeFromSuperview();
}
} // namespace

UINavigationItem::~UINavigationItem()
{
    if (m_titleView) {
        // Detached first, so that a bar destroyed before the deferred deletion has no claim on it.
        // The deletion waits for the event loop because the view may be handling an event right
        // now.
        m_titleView->removeFromSuperview();
        m_titleView->deleteLater();
    }
}

UINavigationBar::~UINavigationBar()
{
    for (const QPointer<UIView> &view : std::as_const(m_shown))
        giveBack(view, this);
}

double UINavigationBar::heightInOrientation(UIInterfaceOrientation orientation)
{
    // Unknown is not landscape, so it gets the full height too.
    if (UIDevice::userInterfaceIdiom() == UIDevice::Idiom::Pad || !UIInterfaceOrientationIsLandscape(orientation))
        return kHeight;
    return UIScreen::mainScreen().currentModeSize() == QSizeF(1242, 2208) ? 44 : 32;
}

UINavigationBar::UINavigationBar(const QRectF &frame)
    : UIView(frame.isNull() ? QRectF(0, 0, 320, kHeight) : frame)
    , m_titleLabel(new UILabel)
{
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_titleLabel->setFont(UIFont::boldSystemFontOfSize(17));
    m_titleLabel->setTextAlignment(NSTextAlignment::Center);
    addSubview(m_titleLabel);
    const Appearance &look = appearance();
    if (look.barTintColor.isValid())
        m_barTint = look.barTintColor;
    if (look.tintColor.isValid())
        m_tint = look.tintColor;
    if (look.titleColor.isValid())
        m_titleColor = look.titleColor;
    // Run even when the shared look gave no colour, as this call is what sets the background.
    setBarTintColor(m_barTint);
}

UINavigationBar::Appearance &UINavigationBar::appearance()
{
    static Appearance shared;
    return shared;
}

void UINavigationBar::setBarTintColor(const QColor &color)
{
    // The colour is kept without the 0.96 alpha, so setTranslucent can apply it afresh either way.
    m_barTint = color;
    QColor shown = color;
    if (m_translucent)
        shown.setAlphaF(0.96);
    setBackgroundColor(shown);
}

void UINavigationBar::setBackgroundImage(const UIImage &image)
{
    m_backgroundImage = image.image();
    update();
}

void UINavigationBar::showItem(UINavigationItem *item, const QString &backTitle, std::function<void()> backAction)
{
    // Otherwise a title change on a screen no longer shown would still refresh this bar.
    if (m_item && m_item != item)
        m_item->onChange = nullptr;
    m_item = item;
    m_backTitle = backTitle;
    m_backAction = std::move(backAction);
    if (item)
        item->onChange = [this] { refresh(); };
    refresh();
}

void UINavigationBar::refresh()
{
    // Only views still in this bar are removed; the next bar may already have taken some.
    for (const QPointer<UIView> &view : std::as_const(m_shown))
        if (view && view->superview() == this && view != m_titleLabel)
            view->removeFromSuperview();
    m_shown.clear();
    if (m_backButton) {
        m_backButton->removeFromSuperview();
        // A tap on this very button can lead here, through its action, a pop and showItem, so it
        // must outlive the current event.
        m_backButton->deleteLater();
        m_backButton = nullptr;
    }
    m_titleLabel->setTextColor(m_titleColor);
    m_titleLabel->setText(m_item ? m_item->title() : QString());
    m_titleLabel->setHidden(!m_item || m_item->titleView());
    if (!m_item)
        return;
    if (UIView *titleView = m_item->titleView()) {
        addSubview(titleView);
        m_shown.append(titleView);
    }
    // A left item rules out the back button even when it yields no view.
    if (auto left = m_item->leftBarButtonItem()) {
        if (UIView *view = left->viewForBar(m_tint)) {
            addSubview(view);
            m_shown.append(view);
        }
    } else if (m_backAction && !m_item->hidesBackButton()) {
        auto *back = new UIButton(QRectF(), UIButton::Type::System);
        back->setTitleColor(m_tint);
        // The button holds its own copy, since a tap that pops a screen makes showItem replace
        // m_backAction while the action is still running.
        auto action = m_backAction;
        back->addTarget([action](UIControl *) { action(); }, UIControlEventTouchUpInside);
        addSubview(back);
        m_backButton = back;
    }
    if (auto right = m_item->rightBarButtonItem()) {
        if (UIView *view = right->viewForBar(m_tint)) {
            addSubview(view);
            m_shown.append(view);
        }
    }
    layoutSubviews();
}

void UINavigationBar::layoutSubviews()
{
    const double w = frame().width();
    const double row = qMin(44.0, frame().height());
    // The row sits at the bottom of the bar: a height of 64 gives top 20 and row 44, a height of
    // 32 gives top 0 and row 32.
    const double top = frame().height() - row;
    auto place = [&](UIView *view, bool left) {
        const QSizeF s = view->frame().size();
        // A view without a height of its own fills the row.
        const double h = qMin(row, s.height() > 0 ? s.height() : row);
        const double x = left ? 8 : w - 8 - s.width();
        view->setFrame(QRectF(x, top + (row - h) / 2, s.width(), h));
    };
    double leftEdge = 8, rightEdge = w - 8;
    // Items keep their size (no taller than the row); the bar centres them in its row.
    if (m_item) {
        // Nothing is added here, so viewForBar has to hand out the same view that refresh put in
        // the bar.
        if (auto left = m_item->leftBarButtonItem())
            if (UIView *view = left->viewForBar(m_tint)) {
                place(view, true);
                leftEdge = view->frame().right() + 8;
            }
        if (auto right = m_item->rightBarButtonItem())
            if (UIView *view = right->viewForBar(m_tint)) {
                place(view, false);
                rightEdge = view->frame().left() - 8;
            }
    }
    if (m_backButton) {
        // Comes after the right item is placed, because the room that item takes decides whether
        // the back title fits.
        layOutBackButton(w - rightEdge);
        place(m_backButton, true);
        leftEdge = m_backButton->frame().right() + 8;
    }
    // The wider side is kept free on both sides so that the title stays centred in the bar: with
    // 56 points taken on the left and 8 on the right of a 320-point bar, the title gets 208 points
    // from x = 56.
    const double side = qMax(leftEdge, w - rightEdge);
    const QRectF titleBox(side, top, qMax(0.0, w - 2 * side), row);
    m_titleLabel->setFrame(titleBox);
    if (m_item && m_item->titleView()) {
        // Centred, but never over the bar's buttons: a wide title view shrinks to the room
        // between them. One that stretches in width (a search bar) takes all that room, whatever
        // width the bar had when it was made: it follows every turn of the bar.
        UIView *tv = m_item->titleView();
        const QSizeF s = tv->frame().size();
        const double room = qMax(0.0, rightEdge - leftEdge);
        const double width = tv->autoresizingMask() & UIViewAutoresizingFlexibleWidth ? room : qMin(s.width(), room);
        // One that stretches in height (a search bar) takes the row's height: the row is
        // lower in landscape, and stretching with the bar would leave it a sliver.
        const double height = tv->autoresizingMask() & UIViewAutoresizingFlexibleHeight ? row : qMin(s.height(), row);
        // Centred in the bar where possible, otherwise pushed off the buttons. In a 320-point bar
        // with edges 100 and 312, a 200-point view would be centred at 60 and moves to 100.
        const double x = qBound(leftEdge, (w - width) / 2, rightEdge - width);
        tv->setFrame(QRectF(x, top + (row - height) / 2, width, height));
    }
}

// The back button says where it leads unless the title then has no room between the buttons:
// in a narrow bar (a popover) it keeps only its chevron, as the title matters more.
void UINavigationBar::layOutBackButton(double rightButtonsWidth)
{
    static constexpr double kLongestBackButton = 120;
    auto *back = static_cast<UIButton *>(m_backButton);
    const QString chevron = QStringLiteral("\u2039");
    const QString full = chevron + u' ' + (m_backTitle.isEmpty() ? Bundle::localizedString(QStringLiteral("Back")) : m_backTitle);
    // Measuring also sets the title, so the last call decides what the button shows. The full
    // title is tried first and stays if it fits.
    auto widthWith = [back](const QString &title) {
        back->setTitle(title);
        return qMin(kLongestBackButton, back->sizeThatFits({}).width());
    };
    const double w = frame().width();
    const double fullWidth = widthWith(full);
    // The title is centred, so the larger side counts twice. In a 320-point bar a 90-point back
    // button makes side 106 and leaves 108 points; a 150-point title then reduces the button to
    // its chevron.
    const double side = qMax(8 + fullWidth + 8, rightButtonsWidth);
    // A title view shrinks by itself and an empty title needs no room, so neither shortens the
    // button.
    const bool titleShown = m_item && !m_item->titleView() && !m_titleLabel->text().isEmpty();
    const bool titleFits = !titleShown || m_titleLabel->sizeThatFits({}).width() <= w - 2 * side;
    // Only the size matters here: place sets the position and limits the height to the row.
    back->setFrame(QRectF(0, 0, titleFits ? fullWidth : widthWith(chevron), 44));
}

void UINavigationBar::paintEvent(QPaintEvent *event)
{
    UIView::paintEvent(event);
    QPainter painter(this);
    // The image is stretched over the whole bar and covers the background colour; the hairline
    // comes last to stay visible.
    if (!m_backgroundImage.isNull())
        painter.drawImage(rect(), m_backgroundImage);
    painter.setPen(QColor(0, 0, 0, 60));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

UIToolbar::UIToolbar(const QRectF &frame)
    : UIView(frame.isNull() ? QRectF(0, 0, 320, 44) : frame)
{
    setBackgroundColor(QColor(248, 248, 248));
}

UIToolbar::~UIToolbar()
{
    // Only custom views are handed back; another item view still in the bar goes with it.
    for (const auto &item : std::as_const(m_items))
        giveBack(item->customView(), this);
}

void UIToolbar::setItems(const QList<std::shared_ptr<UIBarButtonItem>> &items)
{
    // Old views leave before new ones come, so an item in both lists is taken out and added again.
    for (const auto &item : std::as_const(m_items))
        if (UIView *view = item->viewForBar(m_tint))
            if (view->superview() == this)
                view->removeFromSuperview();
    m_items = items;
    for (const auto &item : std::as_const(m_items))
        if (UIView *view = item->viewForBar(m_tint))
            addSubview(view);
    layoutSubviews();
}

void UIToolbar::setBackgroundImage(const UIImage &image)
{
    m_backgroundImage = image.image();
    update();
}

void UIToolbar::layoutSubviews()
{
    // Two passes: the first adds up the fixed widths and counts the flexible spaces, the second
    // places the views with the spare room known.
    double fixed = 0;
    int flexible = 0;
    for (const auto &item : std::as_const(m_items)) {
        if (item->systemItem() == UIBarButtonItem::SystemItem::FlexibleSpace)
            ++flexible;
        else if (UIView *view = item->viewForBar(m_tint))
            fixed += view->frame().width() + 10;
        else
            fixed += item->width();
    }
    // In a 320-point bar, views of 50 and 60 around one flexible space make fixed 130 with their
    // gaps, so spare is 170 and the second view stands at 240. When the items are too wide spare
    // is 0 and they run past the right edge.
    const double spare = flexible ? qMax(0.0, frame().width() - 20 - fixed) / flexible : 0;
    double x = 10;
    for (const auto &item : std::as_const(m_items)) {
        if (item->systemItem() == UIBarButtonItem::SystemItem::FlexibleSpace) {
            x += spare;
            continue;
        }
        UIView *view = item->viewForBar(m_tint);
        if (!view) {
            // An item without a view is a plain gap of its own width, with no 10 points added.
            x += item->width();
            continue;
        }
        const QSizeF s = view->frame().size();
        view->setFrame(QRectF(x, (frame().height() - s.height()) / 2, s.width(), s.height()));
        x += s.width() + 10;
    }
}

void UIToolbar::paintEvent(QPaintEvent *event)
{
    UIView::paintEvent(event);
    QPainter painter(this);
    if (!m_backgroundImage.isNull())
        painter.drawImage(rect(), m_backgroundImage);
    painter.setPen(QColor(0, 0, 0, 50));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}
