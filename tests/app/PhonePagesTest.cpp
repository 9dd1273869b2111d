// Phone pages that change while they show, driven through the X server: the button of every
// editable list says what its next tap does, and the Wi-Fi page's sizes follow the folder while
// uploads arrive. Checked on the X server's image of the window.
#include "Bundle.h"
#include "ListsOnScreenTest.h"
#include "PhoneAppFixture.h"
#include "ScreenShot.h"
#include "Settings.h"
#include "UIButton.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UISegmentedControl.h"
#include "UITableView.h"
#include "WifiSettingViewController.h"
#include "XInput.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using ListsOnScreen::showsAsDrawn;

class PhonePagesTest : public PhoneAppFixture
{
protected:
    UINavigationBar *bar() const
    {
        return static_cast<UINavigationController *>(phone->drawerController()->centerViewController())->navigationBar();
    }
    // The bar's button with that title, as the screen shows it; none when it is not there.
    UIButton *barButton(const QString &title) const
    {
        for (UIButton *button : bar()->findChildren<UIButton *>())
            if (button->isVisible() && button->currentTitle() == title && showsAsDrawn(button, button->window()))
                return button;
        return nullptr;
    }
    QString barTitles() const
    {
        QStringList titles;
        for (UIButton *button : bar()->findChildren<UIButton *>())
            titles << QString("%1 (%2, %3)").arg(button->currentTitle()).arg(button->isVisible() ? "shown" : "hidden").arg(showsAsDrawn(button, button->window()) ? "drawn" : "not as drawn");
        return titles.join(", ");
    }
    UIButton *waitForBarButton(const QString &title) const
    {
        UIButton *found = nullptr;
        TestSupport::waitUntil([&] { return (found = barButton(title)) != nullptr; }, 5000);
        return found;
    }
};

// The one rule of every editable list: "Edit" outside edit mode, "Done" in it.
TEST_F(PhonePagesTest, EveryEditableListSaysDoneWhileEditing)
{
    launchPastTheDisclaimer();
    const QString edit = Bundle::localizedString("Edit");
    const QString done = Bundle::localizedString("Done");
    for (const Row row : {Row::Favorites, Row::Recents, Row::LocalVideos}) {
        SCOPED_TRACE(SideMenuViewController::titleKey(row).toStdString());
        choose(row);
        UITableView *table = centerScreen()->view()->findChild<UITableView *>();
        ASSERT_NE(table, nullptr);
        UIButton *button = waitForBarButton(edit);
        ASSERT_NE(button, nullptr) << barTitles().toStdString();
        ASSERT_TRUE(XInput::click(button));
        EXPECT_TRUE(TestSupport::waitUntil([&] { return table->isEditing(); }, 5000));
        button = waitForBarButton(done);
        ASSERT_NE(button, nullptr) << "no Done in the bar while editing: " << barTitles().toStdString();
        EXPECT_EQ(barButton(edit), nullptr);
        shot(QString("phone-editing-%1").arg(SideMenuViewController::titleKey(row)));
        ASSERT_TRUE(XInput::click(button));
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !table->isEditing(); }, 5000));
        EXPECT_NE(waitForBarButton(edit), nullptr);
    }
}

// The first of the sizes in the line "Videos: N MB · Free space: M MB".
double videosMegabytes(const QString &line)
{
    const QRegularExpressionMatch number = QRegularExpression("([0-9]+\\.[0-9])").match(line);
    return number.hasMatch() ? number.captured(1).toDouble() : -1;
}

TEST_F(PhonePagesTest, TheWifiPageSizesFollowTheUploads)
{
    launchPastTheDisclaimer();
    choose(Row::WifiTransfer);
    auto *page = dynamic_cast<WifiSettingViewController *>(centerScreen());
    ASSERT_NE(page, nullptr);
    UISegmentedControl *modes = page->webTypeSeg();
    ASSERT_TRUE(XInput::click(modes->mapToGlobal(modes->segmentRect(1).center().toPoint())));
    UILabel *sizes = page->fileSizeLabel();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return videosMegabytes(sizes->text()) >= 0; }));
    const double before = videosMegabytes(sizes->text());
    const QString url = QString("http://127.0.0.1:%1/upload").arg(Settings::value("WifiTransferPort"));
    const QString film = TestSupport::writeFile(TestSupport::freshDirectory("uploads") + "/film.mp4", QByteArray(4 << 20, 'v'));
    ASSERT_EQ(AppTestSupport::httpStatus({"-F", "file=@" + film, url}), "200");
    EXPECT_TRUE(TestSupport::waitUntil([&] { return videosMegabytes(sizes->text()) >= before + 3.9 && showsAsDrawn(sizes); }, 10000))
        << sizes->text().toStdString() << ", " << before << " MB before";
    shot("phone-wifi-after-upload");
    modes->tapSegment(0);
}

} // namespace
