/*
 * Draws a guide row as two labels and an alarm clock button, and ties the button to the reminders
 * the application holds. The constructor lays out the views with the button hidden; fillDataSource
 * then sets the texts and decides whether the button shows and with which image. The label texts
 * double as the reminder's key: a tap reads them back to find, cancel or schedule it, so the cell
 * keeps no reminder state of its own.
 */
#include "PlayListTableViewCell.h"

#include "ConfigAgent.h"
#include "Device.h"
#include "GuideCalendar.h"
#include "ProgrammeReminder.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UIImage.h"
#include "UILabel.h"

namespace {

constexpr double kButtonSide = 30;
constexpr double kButtonRightInset = 10;
constexpr double kFontSize = 18;
constexpr double kSmallestFontSize = 16;

UILabel *rowLabel(const QRectF &frame, const QColor &color, unsigned autoresizing)
{
    auto *label = new UILabel(frame);
    label->setTextAlignment(NSTextAlignment::Left);
    label->setFont(UIFont::systemFontOfSize(kFontSize));
    label->setAdjustsFontSizeToFitWidth(true);
    // The scale is a ratio, not a size: 16 / 18 is about 0.89, so a long title shrinks to 16
    // points at the smallest.
    label->setMinimumScaleFactor(kSmallestFontSize / kFontSize);
    label->setBackgroundColor(Qt::transparent);
    label->setTextColor(color);
    label->setAutoresizingMask(UIViewAutoresizing(autoresizing));
    return label;
}

} // namespace

PlayListTableViewCell::PlayListTableViewCell(Style style, const QString &reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier)
{
    const QRectF content = contentView()->bounds();
    // In a content view 320 wide and 44 high the button starts at x = 320 - 30 - 10 = 280 and y =
    // (44 - 30) / 2 = 7.
    m_alarmClockBtn = new UIButton(QRectF(content.width() - kButtonSide - kButtonRightInset,
                                          (content.height() - kButtonSide) / 2, kButtonSide, kButtonSide));
    m_alarmClockBtn->setImage(UIImage::imageNamed(QStringLiteral("alarmClock.png")));
    m_alarmClockBtn->addTarget([this](UIControl *) { onTapAlarmClockBtn(); }, UIControlEventTouchUpInside);
    m_alarmClockBtn->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    m_alarmClockBtn->setHidden(true);

    if (Device::isTablet()) {
        const QColor color = ConfigAgent::getInstance().Appstate == u"0" ? QColor(Qt::black) : QColor(Qt::gray);
        m_time = rowLabel(QRectF(20, 10, 60, 30), color, UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleRightMargin);
        m_program = rowLabel(QRectF(20 + 60 + 15, 10, 190, 30), color,
                             UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth);
    } else {
        const unsigned autoresizing = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleRightMargin;
        m_time = rowLabel(QRectF(5, 10, 50, 30), Qt::black, autoresizing);
        m_program = rowLabel(QRectF(5 + 50 + 10, 10, 190, 30), Qt::black, autoresizing);
    }
    contentView()->addSubview(m_time);
    contentView()->addSubview(m_program);
    contentView()->addSubview(m_alarmClockBtn);
}

void PlayListTableViewCell::fillDataSource(const QVariantMap &item)
{
    if (item.isEmpty())
        return;
    m_time->setText(item.value(QStringLiteral("time")).toString());
    m_program->setText(item.value(QStringLiteral("title")).toString());
    // At 20:15 a 20:30 programme compares 2015 < 2030 and gets the alarm clock. The test is
    // strict: a programme starting this very minute has none. The image is set again whenever the
    // button shows, because a reused cell may still carry another programme's.
    const bool toCome = GuideCalendar::currentTimeNumber() < ProgrammeReminder::programmeTimeNumber(m_time->text());
    m_alarmClockBtn->setHidden(!toCome);
    if (toCome)
        showReminderSet(ProgrammeReminder::scheduledFor(m_time->text(), m_program->text()).has_value());
}

void PlayListTableViewCell::onTapAlarmClockBtn()
{
    if (const auto reminder = ProgrammeReminder::scheduledFor(m_time->text(), m_program->text())) {
        UIApplication::sharedApplication().cancelLocalNotification(*reminder);
        showReminderSet(false);
        return;
    }
    // The selected image appears only after scheduling succeeded; a time that gives no date leaves
    // the button as it was.
    if (addLocalNotification())
        showReminderSet(true);
}

bool PlayListTableViewCell::addLocalNotification()
{
    return ProgrammeReminder::schedule(m_time->text(), m_program->text());
}

void PlayListTableViewCell::showReminderSet(bool set)
{
    m_alarmClockBtn->setImage(UIImage::imageNamed(set ? QStringLiteral("alarmClock_select.png") : QStringLiteral("alarmClock.png")));
}
