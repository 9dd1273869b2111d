/*
 * Gives the side menu's rows and section headers their look once, at construction, so the menu
 * only has to supply the texts.
 */
#include "SideMenuCell.h"

#include "UILabel.h"

namespace {

const QColor kMenuTextColor = UIColorRGB(55, 70, 77);

} // namespace

SideMenuCell::SideMenuCell(const QString &reuseIdentifier)
    : UITableViewCell(Style::Default, reuseIdentifier)
{
    auto *background = new UIView(bounds());
    // The view starts with the cell's initial bounds and must grow with it, or part of a wider row
    // would lack the white background.
    background->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    background->setBackgroundColor(Qt::white);
    setBackgroundView(background);
    setSelectionStyle(SelectionStyle::Blue);
    textLabel()->setBackgroundColor(Qt::transparent);
    textLabel()->setTextColor(kMenuTextColor);
    // The footnote text style of the system's text sizes.
    textLabel()->setFont(UIFont::systemFontOfSize(13));
    setAccessoryColor(Qt::white);
}

// A header of 320 x 23 gets a label of 300 x 19 at (10, 2).
SideMenuSectionHeaderView::SideMenuSectionHeaderView(const QRectF &frame)
    : UIView(frame)
    , m_label(new UILabel(bounds().adjusted(10, 2, -10, -2)))
{
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setBackgroundColor(UIColorRGB(237, 237, 237));
    // The flexible top margin keeps the label at the lower edge when the header grows taller.
    m_label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    m_label->setBackgroundColor(Qt::transparent);
    m_label->setTextColor(Qt::gray);
    // The caption text style of the system's text sizes.
    m_label->setFont(UIFont::systemFontOfSize(12));
    addSubview(m_label);
}

void SideMenuSectionHeaderView::setTitle(const QString &title)
{
    // Keeps the spelling as given, so title() does not return the upper-case text of the label.
    m_title = title;
    m_label->setText(title.toUpper());
}
