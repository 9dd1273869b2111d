/*
 * Shows the localized disclaimer in a read-only text view below a navigation bar. The factory
 * builds the views in the constructor and then calls viewDidLoad, which fills in the texts and
 * hides the screen's own bar on phones. Appearance, rotation and layout each end in one method
 * that fits the text below the bar in use. The done button leaves through the presenter, the menu
 * button through the drawer.
 */
#include "DeclareViewController.h"

#include "Bundle.h"
#include "DrawerButton.h"
#include "UIApplication.h"
#include "UIBarButtonItem.h"
#include "UINavigationBar.h"
#include "UITextView.h"

namespace {

constexpr double kBarHeight = UINavigationBar::kHeight;

} // namespace

DeclareViewController::Ptr DeclareViewController::initWithNibName(const QString &nibName)
{
    Q_UNUSED(nibName) // one layout exists, built below
    auto screen = std::shared_ptr<DeclareViewController>(new DeclareViewController(UIScreen::mainScreen().bounds()));
    // Comes after construction because viewDidLoad fills the bar item and the text view that the
    // constructor makes.
    screen->viewDidLoad();
    return screen;
}

DeclareViewController::DeclareViewController(const QRectF &frame)
    : CoreViewController(frame)
{
    UIView *root = view();
    root->setBackgroundColor(Qt::white);
    const double width = frame.width();

    m_navigationbar = new UINavigationBar(QRectF(0, 0, width, kBarHeight));
    m_barItem.setRightBarButtonItem(UIBarButtonItem::withSystemItem(UIBarButtonItem::SystemItem::Done,
                                                                    [this](UIBarButtonItem *) { tapDoneBtn(); }));
    m_navigationbar->showItem(&m_barItem, QString(), {});
    root->addSubview(m_navigationbar);

    // A margin of 10 on each side: a frame 320 wide leaves 300 for the text.
    m_txtView = new UITextView(QRectF(10, kBarHeight, width - 20, frame.height() - kBarHeight));
    m_txtView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_txtView->setEditable(false);
    m_txtView->setFont(UIFont::systemFontOfSize(15));
    root->addSubview(m_txtView);
}

void DeclareViewController::viewDidLoad()
{
    const QString title = Bundle::localizedString(QStringLiteral("Disclaimer"));
    if (m_txtView)
        m_txtView->setText(Bundle::localizedString(QStringLiteral("DisclaimerContent")));
    if (m_navigationbar)
        m_barItem.setTitle(title);
    setTitle(title);
    navigationItem().setLeftBarButtonItem(drawerBarButtonItem([this] { leftDrawerButtonPress(); }));

    // On phones the drawer's navigation bar, over the same strip, takes the place of the
    // screen's own.
    if (UIDevice::userInterfaceIdiom() == UIDevice::Idiom::Phone && m_navigationbar)
        m_navigationbar->setHidden(true);
}

void DeclareViewController::viewWillAppear(bool animated)
{
    CoreViewController::viewWillAppear(animated);
    placeTextBelowTheBar();
}

void DeclareViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation from)
{
    CoreViewController::didRotateFromInterfaceOrientation(from);
    placeTextBelowTheBar();
}

void DeclareViewController::viewDidLayoutSubviews()
{
    placeTextBelowTheBar();
}

void DeclareViewController::placeTextBelowTheBar()
{
    // A QPointer turns null once its view is deleted, so a late layout call ends here.
    if (!m_txtView)
        return;
    // A hidden bar keeps its frame, so it must not count; the top then comes from the navigation
    // bar over this view.
    const bool ownBar = m_navigationbar && !m_navigationbar->isHidden();
    const double top = ownBar ? m_navigationbar->frame().bottom() : navigationBarBottomInView();
    const QRectF bounds = view()->bounds();
    // The height shrinks by the top, so the text ends at the view's lower edge: bounds of 320 by
    // 480 with a top of 64 give (10, 64, 300, 416).
    m_txtView->setFrame(QRectF(10, top, bounds.width() - 20, bounds.height() - top));
}

void DeclareViewController::tapDoneBtn()
{
    // A screen that was not presented has no presenter, and the tap then does nothing.
    if (UIViewController *presenter = presentingViewController())
        presenter->dismissViewController(true);
}

void DeclareViewController::leftDrawerButtonPress()
{
    // Outside a drawer (a tablet's form sheet) the button is not shown, and does nothing.
    toggleLeftDrawer(*this);
}
