/*
 * Answers a table view's questions from the grouped channel list and builds the cells, header
 * bands and tips that go with it. Rows, headers and deletions pass through m_sections; the
 * inheriting screen supplies new cells and reacts after a deletion. The unavailable line depends
 * on the outcome of the last download and on what is stored and listed, so it has to be refreshed
 * when either changes.
 */
#include "ChannelSectionsTable.h"

#include "Bundle.h"
#include "ChannelRowCell.h"
#include "ConfigAgent.h"
#include "UIButton.h"
#include "UILabel.h"

namespace {

const QString kCellIdentifier = QStringLiteral("sourcecell");

} // namespace

UITableViewCell *ChannelSectionsTable::cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath)
{
    // The cast gives null both when no cell waits for reuse and when it is of another type; either
    // way the screen makes one, and new and reused cells are filled alike.
    auto *cell = dynamic_cast<ChannelRowCell *>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell)
        cell = makeCell(kCellIdentifier);
    cell->fillDataSource(m_sections.channelAt(indexPath));
    return cell;
}

UIView *ChannelSectionsTable::viewForHeaderInSection(UITableView *tableView, int section)
{
    const double width = tableView->frame().width();
    auto *header = new UIView(QRectF(0, 0, width, 25));
    header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    header->setBackgroundColor(UIColorRGB(237, 237, 237));
    auto *label = new UILabel(QRectF(5, 0, width - 5, 25));
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    label->setFont(UIFont::fontWithName(QStringLiteral("Verdana-Bold"), 14));
    label->setText(m_sections.headerTitle(section));
    header->addSubview(label);
    return header;
}

int ChannelSectionsTable::sectionForSectionIndexTitle(UITableView *, const QString &title, int index)
{
    return m_sections.sectionForIndexTitle(title, index);
}

bool ChannelSectionsTable::canEditRowAtIndexPath(UITableView *, const NSIndexPath &indexPath)
{
    return m_sections.isUserChannelRow(indexPath);
}

void ChannelSectionsTable::commitEditingStyle(UITableView *, UITableViewCellEditingStyle style,
                                              const NSIndexPath &indexPath)
{
    if (style != UITableViewCellEditingStyle::Delete || !m_sections.isUserChannelRow(indexPath))
        return;
    // The store and the groups change first, so the screen's hook already finds the new list.
    m_sections.deleteUserChannel(indexPath);
    userChannelDeleted();
}

UIButton *ChannelSectionsTable::makeNoChannelTip(double width, std::function<void()> action)
{
    auto *tip = new UIButton(QRectF(0, 150, width, 20));
    tip->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth
                             | UIViewAutoresizingFlexibleRightMargin);
    tip->setTitle(Bundle::localizedString(QStringLiteral("NoLiveVideoTip")));
    tip->setTitleColor(UIColorRGB(55, 70, 77));
    tip->addTarget([action = std::move(action)](UIControl *) { action(); }, UIControlEventTouchUpInside);
    tip->setHidden(true);
    return tip;
}

// The line's bottom edge is at 86 + 60 = 146, just above the button's top at 150.
UILabel *ChannelSectionsTable::makeListUnavailableTip(double width)
{
    // Above the add-a-channel button, which stays where it is.
    auto *tip = new UILabel(QRectF(10, 86, width - 20, 60));
    tip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    tip->setFont(UIFont::systemFontOfSize(14));
    tip->setTextColor(UIColorRGB(55, 70, 77));
    tip->setTextAlignment(NSTextAlignment::Center);
    tip->setNumberOfLines(0);
    tip->setText(Bundle::localizedString(QStringLiteral("ChannelListUnavailable")));
    tip->setHidden(true);
    return tip;
}

void ChannelSectionsTable::showDownloadOutcome(UILabel *tip, bool failed)
{
    // Stored before the line is updated, because listUnavailable() reads it.
    m_downloadFailed = failed;
    showListUnavailable(tip);
}

void ChannelSectionsTable::showListUnavailable(UILabel *tip) const
{
    // The line lies where the rows begin: the user's own channels, listed without a channel
    // list, take its place.
    if (tip)
        tip->setHidden(!listUnavailable() || !m_sections.showsNoChannelTip());
}

void ChannelSectionsTable::moveWithPull(UIView *tip)
{
    // The present top becomes the resting place, so call this once the tip has its final frame.
    m_pulledTips.push_back({tip, tip->frame().top()});
}

void ChannelSectionsTable::scrollViewDidScroll(UIScrollView *scrollView)
{
    // At rest the offset is minus the inset, which gives 0: with an inset of 64, an offset of -100
    // is a pull of 36, and a list scrolled further down its rows also gives 0.
    const double pull = qMax(0.0, -(scrollView->contentOffset().y() + scrollView->contentInset().top));
    // Positions are worked out from the resting top, not from the last one, so repeated scroll
    // calls do not add up; a deleted tip reads as null and is skipped.
    for (const PulledTip &pulled : m_pulledTips)
        if (pulled.tip)
            pulled.tip->setFrame(QRectF(QPointF(pulled.tip->frame().left(), pulled.restingTop + pull), pulled.tip->frame().size()));
}

bool ChannelSectionsTable::hasNoChannelList()
{
    return ConfigAgent::getInstance().dataSource.isEmpty();
}
