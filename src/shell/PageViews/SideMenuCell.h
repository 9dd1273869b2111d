#pragma once

#include "UITableViewCell.h"

#include <QPointer>

#include "UILabel.h"

// A row of the side menu: white, with the menu's slate text in the footnote font.
class SideMenuCell : public UITableViewCell
{
public:
    explicit SideMenuCell(const QString &reuseIdentifier);
};

// A section header of the side menu: light grey, its title in upper case and small grey type.
class SideMenuSectionHeaderView : public UIView
{
public:
    static constexpr double kHeight = 23;
    explicit SideMenuSectionHeaderView(const QRectF &frame);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    UILabel *label() const { return m_label; }

private:
    QString m_title;
    QPointer<UILabel> m_label;
};
