/*
 * Arranges the add-channel form for the phone, with separate frames for portrait and landscape,
 * and puts a drawer button in the bar. loadView supplies a bare page and viewDidLoad fills it,
 * measuring the loaded view. On a turn the three main parts get new frames first; the base class
 * adjusts the table's inset once the turn is over.
 */
#include "AddCustomChannelPage_ipone.h"

#include "UIApplication.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIDrawerController.h"
#include "UIImage.h"
#include "UITextView.h"

namespace {
// The hint keeps this room from the page's sides in every layout, so a turn and a turn back
// show it as the page first did.
constexpr double kHintMargin = 5;
} // namespace

AddCustomChannelPage_ipone::AddCustomChannelPage_ipone(const QRectF &frame)
    : m_frame(frame)
{
}

void AddCustomChannelPage_ipone::loadView()
{
    auto *page = new UIView(m_frame);
    page->setBackgroundColor(Qt::white);
    setView(page);
}

void AddCustomChannelPage_ipone::viewDidLoad()
{
    const double w = view()->bounds().width();
    const double h = view()->bounds().height();
    buildForm(view(), UITableView::Style::Plain, QRectF(0, 0, w, 125), QRectF(kHintMargin, 130, w - 2 * kHintMargin, 80),
              QRectF(0, 215, w, h - 125 - 80 + 15));
    auto *menuButton = new UIButton(QRectF(0, 15, 20, 20));
    menuButton->setImage(UIImage::imageNamed(QStringLiteral("sidebar_icon.png")));
    menuButton->setShowsTouchWhenHighlighted(true);
    // Reacts as soon as the finger lands, not when it lifts.
    menuButton->addTarget([this](UIControl *) { leftDrawerButtonPress(); }, UIControlEventTouchDown);
    navigationItem().setLeftBarButtonItem(UIBarButtonItem::withCustomView(menuButton));
}

void AddCustomChannelPage_ipone::leftDrawerButtonPress()
{
    // Outside a drawer the button does nothing.
    if (auto *drawer = ancestorOfType<UIDrawerController>())
        drawer->toggleDrawerSide(UIDrawerController::Side::Left, true);
}

void AddCustomChannelPage_ipone::willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double)
{
    // The size is asked for the coming orientation, since the view itself may still have its old
    // bounds at this point.
    const QSizeF size = UIApplication::sizeInOrientation(orientation);
    const double w = size.width();
    const double h = size.height();
    if (UIInterfaceOrientationIsLandscape(orientation)) {
        mainTableView()->setFrame(QRectF(0, 0, w, 100));
        descriptionTextView()->setFrame(QRectF(kHintMargin, 100, w - 2 * kHintMargin, 65));
        webView()->setFrame(QRectF(0, 170, w, h - 100 - 65 + 15));
    } else {
        // The same numbers as in viewDidLoad; change both places together, or a turn and a turn
        // back would leave a different page.
        mainTableView()->setFrame(QRectF(0, 0, w, 125));
        descriptionTextView()->setFrame(QRectF(kHintMargin, 130, w - 2 * kHintMargin, 80));
        webView()->setFrame(QRectF(0, 215, w, h - 125 - 80 + 15));
    }
}
