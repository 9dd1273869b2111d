#include "PlayListTableViewController.h"

#include "UIApplication.h"

PlayListTableViewController::PlayListTableViewController() = default;

PlayListTableViewController::~PlayListTableViewController() = default;

void PlayListTableViewController::loadView()
{
    m_tableView = new UITableView(UIScreen::mainScreen().bounds(), UITableView::Style::Plain);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    setView(m_tableView);
}

UITableView *PlayListTableViewController::tableView()
{
    view();
    return m_tableView;
}

void PlayListTableViewController::loadData()
{
    if (m_targetDic.isEmpty())
        return;
    setTitle(m_targetDic.value(QStringLiteral("name")).toString());
}

int PlayListTableViewController::numberOfRowsInSection(UITableView *, int)
{
    return int(m_listdataArray.size());
}

UITableViewCell *PlayListTableViewController::cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &)
{
    const QString identifier = QStringLiteral("sourcecell");
    UITableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new UITableViewCell(UITableViewCell::Style::Subtitle, identifier);
    return cell;
}
