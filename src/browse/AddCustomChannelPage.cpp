#include "AddCustomChannelPage.h"

#include "Bundle.h"
#include "UIBarButtonItem.h"
#include "UINavigationBar.h"

AddCustomChannelPage::AddCustomChannelPage(const QRectF &frame)
    : m_frame(frame)
{
    view();
    navigationItem().setLeftBarButtonItem(UIBarButtonItem::withTitle(Bundle::localizedString(QStringLiteral("CLOSEBUTTON")),
                                                                     UIBarButtonItem::Style::Plain,
                                                                     [this](UIBarButtonItem *) { onTapBackButton(); }));
}

// The form sheet's navigation bar covers the top of the page, so the parts start below it.
void AddCustomChannelPage::loadView()
{
    auto *page = new UIView(m_frame);
    page->setBackgroundColor(Qt::white);
    setView(page);
    const double w = m_frame.width();
    const double h = m_frame.height();
    const double top = UINavigationBar::kHeight;
    buildForm(page, UITableView::Style::Grouped, QRectF(0, top, w, 205), QRectF(50, top + 90, w - 100, 150),
              QRectF(0, top + 205, w, h - 205 + 80));
}

void AddCustomChannelPage::onTapBackButton()
{
    UIViewController *presented = this;
    while (presented->parentViewController())
        presented = presented->parentViewController();
    presented->dismissViewController(true);
}
