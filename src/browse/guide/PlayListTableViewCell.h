#pragma once

#include "UITableViewCell.h"

#include <QVariantMap>

class UIButton;
class UILabel;

// One programme row: its start time, its title and, for a programme still to come, an alarm
// clock that sets or cancels the programme's reminder. Main thread only.
class PlayListTableViewCell : public UITableViewCell
{
    Q_OBJECT
public:
    PlayListTableViewCell(Style style, const QString &reuseIdentifier);

    // Shows the programme ({"time", "title"}) and sets the alarm clock; nothing for no item.
    void fillDataSource(const QVariantMap &item);
    // The alarm clock's action: cancels the programme's reminder, or schedules one.
    void onTapAlarmClockBtn();
    // Schedules the reminder of the row; false when its time gives no moment to remind at.
    bool addLocalNotification();

    UILabel *time() const { return m_time; }
    UILabel *program() const { return m_program; }
    UIButton *alarmClockBtn() const { return m_alarmClockBtn; }

private:
    void showReminderSet(bool set);

    UILabel *m_time;
    UILabel *m_program;
    UIButton *m_alarmClockBtn;
};
