/*
 * Puts the add-channel form on a sheet with fixed frames and closes it from a bar button. The
 * constructor asks for the view straight away, so loadView has every part built through buildForm
 * before anyone uses the page. Later layout passes touch only the help page and its indicator.
 */
#include "AddCustomChannelPage.h"

#include "Bundle.h"
#include "UIActivityIndicatorView.h"
#include "UIBarButtonItem.h"

#include <algorithm>

AddCustomChannelPage::AddCustomChannelPage(const QRectF &frame)
    : m_frame(frame)
{
    // The form sheet's parts stand at their frames below the bar.
    setExtendsLayoutUnderTopBar(false);
    view();
    navigationItem().setLeftBarButtonItem(UIBarButtonItem::withTitle(Bundle::localizedString(QStringLiteral("CLOSEBUTTON")),
                                                                     UIBarButtonItem::Style::Plain,
                                                                     [this](UIBarButtonItem *) { onTapBackButton(); }));
}

void AddCustomChannelPage::loadView()
{
    auto *page = new UIView(m_frame);
    page->setBackgroundColor(Qt::white);
    setView(page);
    const double w = m_frame.width();
    const double h = m_frame.height();
    // The help page is made 80 points too tall and viewDidLayoutSubviews trims it: on a 540-point
    // sheet it starts at 205 with height 415 and ends up with 335.
    buildForm(page, UITableView::Style::Grouped, QRectF(0, 0, w, 205), QRectF(50, 90, w - 100, 150),
              QRectF(0, 205, w, h - 205 + 80));
}

void AddCustomChannelPage::viewDidLayoutSubviews()
{
    const QRectF help = webView()->frame();
    // A view shorter than the help page's top gives height zero, not a negative one.
    webView()->setFrame(QRectF(help.x(), help.y(), help.width(), std::max(0.0, view()->bounds().height() - help.y())));
    tipView()->setCenter(QPointF(webView()->frame().width() / 2, webView()->frame().height() / 2));
}

void AddCustomChannelPage::onTapBackButton()
{
    // The dismissal goes to the outermost parent, so the navigation controller around the page
    // closes with it.
    UIViewController *presented = this;
    while (presented->parentViewController())
        presented = presented->parentViewController();
    presented->dismissViewController(true);
}
