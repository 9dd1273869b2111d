// The launched application while its window's edge is dragged through sizes (xdotool, as a user
// drags it): the pages presented over the window (the tablet's sheets) keep their bar and their
// buttons inside the window at each size and close with their own button or Escape; what a page
// measured for its room at a small size is measured again when the room grows back, so the page
// looks as it first did; and the window keeps the least size at which its screens stay whole.
#include "PlayingPictureFixture.h"

#include "AddCustomChannelPage_ipone.h"
#include "Bundle.h"
#include "LaunchedProgram.h"
#include "LayoutChecks.h"
#include "LeftMenuViewController.h"
#include "PassSettingViewController.h"
#include "ScreenChecks.h"
#include "UIButton.h"
#include "UIDrawerController.h"
#include "UIImageView.h"
#include "UINavigationBar.h"
#include "UIPopoverController.h"
#include "UITextView.h"
#include "WifiSettingViewController.h"

#include <QDir>

namespace {

QString sizeName(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

std::string describe(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString();
}

// The composed screen of the window, kept for a person to look at.
void saveComposed(UIWindow *window, const QString &name)
{
    QDir().mkpath(QStringLiteral(LIVETV_TEST_BUILD_DIR "/screenshots"));
    EXPECT_TRUE(ScreenChecks::composedImage(window).save(QStringLiteral(LIVETV_TEST_BUILD_DIR "/screenshots/%1.png").arg(name)));
}

class WindowSizesFixture : public PlayingPictureFixture
{
protected:
    void resizeTo(const QSize &size)
    {
        ASSERT_TRUE(LaunchedProgram::resizeWindow(window, size));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return window->frame().size() == QSizeF(size); }, 10000))
            << "the window is " << window->width() << "x" << window->height();
        TestSupport::waitUntil([] { return false; }, 300); // the screens settle and paint
    }

    // A click through the X server at the middle of what shows of the view.
    void click(QWidget *view)
    {
        ASSERT_NE(view, nullptr);
        const QRect shown = ScreenChecks::visibleRect(view, window);
        ASSERT_FALSE(shown.isEmpty()) << qPrintable(ScreenChecks::describe(view));
        ASSERT_TRUE(LaunchedProgram::tapWindow(window, shown.center()));
    }

    QRect inWindow(const QWidget *widget) const { return QRect(widget->mapTo(window, QPoint()), widget->size()); }

    // The tablet's settings popover, from the title bar's about button.
    PassSettingViewController *openSettings()
    {
        click(detail->aboutmeBtn());
        PassSettingViewController *settings = nullptr;
        const bool shown = TestSupport::waitUntil([&] {
            UIPopoverController *popover = detail->popoverControllerAbout();
            auto navigation = popover ? std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController()) : nullptr;
            settings = navigation ? dynamic_cast<PassSettingViewController *>(navigation->viewControllers().front().get()) : nullptr;
            return settings && popover->isPopoverVisible();
        });
        EXPECT_TRUE(shown) << "the settings popover never showed";
        return shown ? settings : nullptr;
    }

    void clickSettingsRow(PassSettingViewController *settings, const QString &key)
    {
        ASSERT_NE(settings, nullptr);
        int row = 0;
        while (row < PassSettingViewController::kRowCount && PassSettingViewController::rowTitleKey(row) != key)
            ++row;
        ASSERT_LT(row, PassSettingViewController::kRowCount) << qPrintable(key);
        UITableView *rows = settings->mainTableView();
        rows->scrollToRowAtIndexPath({0, row}, UITableViewScrollPosition::Middle, false);
        TestSupport::waitUntil([] { return false; }, 100);
        click(rows->cellForRowAtIndexPath({0, row}));
    }
};

// ---- The tablet's sheets in a short window

enum class SheetPage { Disclaimer, AddChannel };

struct SheetCase
{
    const char *name;
    SheetPage page;
    bool shrinksWhileShown; // opened at the full size, then the window shrinks; else opened short
};

void PrintTo(const SheetCase &sheetCase, std::ostream *out)
{
    *out << sheetCase.name;
}

class PresentedSheetTest : public WindowSizesFixture, public ::testing::WithParamInterface<SheetCase>
{
protected:
    QString rowKey() const { return GetParam().page == SheetPage::Disclaimer ? "Disclaimer" : "AddCostumLiveURL"; }
    QString closeTitle() const
    {
        return Bundle::localizedString(GetParam().page == SheetPage::Disclaimer ? "Done" : "CLOSEBUTTON");
    }

    // The page the settings present as a sheet over the window.
    UIViewController *shownSheet() const { return settings ? settings->presentedViewController() : nullptr; }

    UIViewController *openSheet()
    {
        settings = openSettings();
        clickSettingsRow(settings, rowKey());
        UIViewController *sheet = nullptr;
        TestSupport::waitUntil([&] { return (sheet = shownSheet()) != nullptr; });
        TestSupport::waitUntil([] { return false; }, 500); // the sheet rises
        return sheet;
    }

    // Closed with its own button through the X server, or with Escape; the settings popover
    // below it is closed too, once the sheet has slid away.
    void closeSheet(UIViewController *sheet, bool withEscape)
    {
        if (withEscape)
            ASSERT_TRUE(LaunchedProgram::pressKeys(window, "Escape"));
        else
            click(closeButtonOf(barOf(sheet)));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !shownSheet(); })) << (withEscape ? "Escape" : "its button") << " left it open";
        TestSupport::waitUntil([] { return false; }, 600);
        detail->closeaboutPge();
    }

    UINavigationBar *barOf(UIViewController *sheet) const
    {
        for (UINavigationBar *bar : sheet->view()->findChildren<UINavigationBar *>())
            if (bar->isVisible())
                return bar;
        return nullptr;
    }

    UIButton *closeButtonOf(UINavigationBar *bar) const
    {
        for (UIButton *button : bar->findChildren<UIButton *>())
            if (button->isVisible() && button->titleForState(UIControlStateNormal) == closeTitle())
                return button;
        return nullptr;
    }

    // The sheet lies inside the window with its bar and its close button whole, and the X
    // server shows the bar from its top edge: the window's pixels there are the bar's own.
    void expectSheetInside(UIViewController *sheet, const QString &stop)
    {
        SCOPED_TRACE(stop.toStdString());
        ASSERT_NE(sheet, nullptr);
        const QRect whole = window->rect();
        EXPECT_TRUE(whole.contains(inWindow(sheet->view()))) << describe(inWindow(sheet->view())) << " in " << describe(whole);
        UINavigationBar *bar = barOf(sheet);
        ASSERT_NE(bar, nullptr);
        UIButton *close = closeButtonOf(bar);
        ASSERT_NE(close, nullptr);
        EXPECT_TRUE(LayoutChecks::notCovered(bar));
        EXPECT_TRUE(LayoutChecks::notCovered(close));
        const QRect barRect = inWindow(bar);
        const QImage composed = ScreenChecks::composedImage(window);
        const QImage own = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (const int y : {1, barRect.height() / 2, barRect.height() - 2}) {
            const QPoint atWindow = barRect.topLeft() + QPoint(3, y);
            ASSERT_TRUE(composed.rect().contains(atWindow)) << "the bar's row " << y << " lies outside the window";
            const QRgb shown = composed.pixel(atWindow), painted = own.pixel(3, y);
            EXPECT_LE(std::max({qAbs(qRed(shown) - qRed(painted)), qAbs(qGreen(shown) - qGreen(painted)), qAbs(qBlue(shown) - qBlue(painted))}), 4)
                << "the bar's row " << y << " shows " << qPrintable(QColor(shown).name()) << ", the bar paints "
                << qPrintable(QColor(painted).name());
        }
        EXPECT_TRUE(LayoutChecks::noFindings(ScreenChecks::placement(window)));
        saveComposed(window, QStringLiteral("presented-tablet-%1-%2").arg(QString::fromLatin1(GetParam().name), stop));
    }

    PassSettingViewController *settings = nullptr;
};

TEST_P(PresentedSheetTest, KeepsItsBarInsideTheWindowAndCloses)
{
    launch(Device::Idiom::Tablet);
    ASSERT_FALSE(HasFatalFailure());
    const QList<QSize> shortSizes = {QSize(1000, 500), QSize(1024, 360)};
    UIViewController *sheet = nullptr;
    if (GetParam().shrinksWhileShown) {
        sheet = openSheet();
        expectSheetInside(sheet, sizeName(window->size()));
        for (const QSize &size : shortSizes) {
            resizeTo(size);
            expectSheetInside(sheet, "shrunk-" + sizeName(size));
        }
        // Back at the first size the sheet has its whole size again.
        resizeTo(QSize(1024, 768));
        EXPECT_EQ(sheet->view()->size(), QSize(540, 620));
        expectSheetInside(sheet, "grown-back");
    } else {
        for (const QSize &size : shortSizes) {
            resizeTo(size);
            if (sheet)
                closeSheet(sheet, false);
            sheet = openSheet();
            expectSheetInside(sheet, "opened-" + sizeName(size));
        }
    }
    ASSERT_FALSE(HasFatalFailure());
    // Its own button closes it, and so does Escape.
    closeSheet(sheet, false);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(sheet = openSheet(), nullptr);
    closeSheet(sheet, true);
}

INSTANTIATE_TEST_SUITE_P(Sheets, PresentedSheetTest,
                         ::testing::Values(SheetCase{"disclaimer-opened-short", SheetPage::Disclaimer, false},
                                           SheetCase{"disclaimer-shrunk-while-shown", SheetPage::Disclaimer, true},
                                           SheetCase{"add-channel-opened-short", SheetPage::AddChannel, false},
                                           SheetCase{"add-channel-shrunk-while-shown", SheetPage::AddChannel, true}),
                         [](const ::testing::TestParamInfo<SheetCase> &info) {
                             return QString::fromLatin1(info.param.name).replace('-', '_').toStdString();
                         });

// ---- What a view measured at a small size, measured again at its first size

class MeasuredAgainTest : public WindowSizesFixture
{
protected:
    // The widget's place in the window and its pixels, as the window first showed it.
    struct Look
    {
        QRect place;
        QImage pixels;
    };
    Look lookOf(QWidget *widget) const { return {inWindow(widget), widget->grab().toImage()}; }

    void expectSameLook(QWidget *widget, const Look &first, const QString &stop)
    {
        SCOPED_TRACE(stop.toStdString());
        const Look now = lookOf(widget);
        EXPECT_EQ(describe(now.place), describe(first.place)) << qPrintable(ScreenChecks::describe(widget));
        EXPECT_EQ(shareAlike(now.pixels, first.pixels), 1.0) << "the pixels differ from the first look";
        saveComposed(window, stop);
    }
};

// The phone's first-start disclaimer: its text is as high at the first size after the window was
// short as it first was, and shows whole without a scroll bar, in the window's other shapes too.
TEST_F(MeasuredAgainTest, PhoneDisclaimerGrowsBackAfterAShortWindow)
{
    UserDefaults::standard().removeObjectForKey("Accept_Disclaimer");
    launch(Device::Idiom::Phone);
    ASSERT_FALSE(HasFatalFailure());
    UIAlertView *alert = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return (alert = application->disclaimerAlert()) && alert->isVisible(); }));
    auto *text = qobject_cast<UITextView *>(alert->contentView());
    ASSERT_NE(text, nullptr);
    TestSupport::waitUntil([] { return false; }, 300);
    const Look first = lookOf(text);
    saveComposed(window, "phone-disclaimer-first");
    resizeTo(QSize(568, 300));
    saveComposed(window, "phone-disclaimer-568x300");
    for (int button = 0; button < alert->numberOfButtons(); ++button)
        EXPECT_TRUE(LayoutChecks::notCovered(alert->buttonAtIndex(button))) << button;
    resizeTo(QSize(375, 667));
    expectSameLook(text, first, "phone-disclaimer-after-568x300-back");
    for (const QSize &size : {QSize(667, 375), QSize(1200, 900)}) {
        resizeTo(size);
        EXPECT_TRUE(LayoutChecks::noFindings(ScreenChecks::textFits(window) + ScreenChecks::placement(window))) << qPrintable(sizeName(size));
        saveComposed(window, "phone-disclaimer-after-568x300-" + sizeName(size));
    }
}

// The phone's add-channel page keeps its hint's margins after a turn and a turn back.
TEST_F(MeasuredAgainTest, PhoneAddChannelHintKeepsItsMargins)
{
    launch(Device::Idiom::Phone);
    ASSERT_FALSE(HasFatalFailure());
    auto *phone = static_cast<AppDelegate_iphone *>(application.get());
    phone->leftMenu()->onTapAddChannelBtn();
    AddCustomChannelPage_ipone *page = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        auto *navigation = dynamic_cast<UINavigationController *>(phone->drawerController()->centerViewController());
        return navigation && (page = dynamic_cast<AddCustomChannelPage_ipone *>(navigation->topViewController()));
    }));
    TestSupport::waitUntil([] { return false; }, 500);
    UITextView *hint = page->descriptionTextView();
    const Look first = lookOf(hint);
    EXPECT_GE(first.place.left(), 5);
    EXPECT_LE(first.place.right(), window->width() - 5);
    resizeTo(QSize(700, 400));
    EXPECT_GE(inWindow(hint).left(), 5);
    resizeTo(QSize(375, 667));
    expectSameLook(hint, first, "phone-add-channel-hint-after-700x400-back");
}

// The tablet's Wi-Fi page in the settings popover: after the window was 360 points tall its
// picture is as big at the first size as it first was.
TEST_F(MeasuredAgainTest, TabletWifiPageGrowsBackAfterAShortWindow)
{
    launch(Device::Idiom::Tablet);
    ASSERT_FALSE(HasFatalFailure());
    clickSettingsRow(openSettings(), "SETINGPAGETITLE");
    WifiSettingViewController *wifi = nullptr;
    const auto wifiShown = [&] {
        UIPopoverController *popover = detail->popoverControllerAbout();
        auto navigation = popover ? std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController()) : nullptr;
        wifi = navigation ? dynamic_cast<WifiSettingViewController *>(navigation->topViewController()) : nullptr;
        return wifi && popover->isPopoverVisible() && wifi->view()->isVisible();
    };
    ASSERT_TRUE(TestSupport::waitUntil(wifiShown));
    TestSupport::waitUntil([] { return false; }, 500);
    UIImageView *picture = wifi->view()->findChild<UIImageView *>();
    ASSERT_NE(picture, nullptr);
    const QSize firstSize = picture->size();
    saveComposed(window, "tablet-wifi-first");
    resizeTo(QSize(1024, 360));
    if (!detail->popoverControllerAbout()->isPopoverVisible()) // a new size closes the popovers
        openSettings();
    ASSERT_TRUE(TestSupport::waitUntil(wifiShown));
    saveComposed(window, "tablet-wifi-1024x360");
    resizeTo(QSize(1024, 768));
    if (!detail->popoverControllerAbout()->isPopoverVisible())
        openSettings();
    ASSERT_TRUE(TestSupport::waitUntil(wifiShown));
    TestSupport::waitUntil([] { return false; }, 300);
    EXPECT_EQ(picture->size(), firstSize);
    EXPECT_TRUE(LayoutChecks::notCovered(picture));
    saveComposed(window, "tablet-wifi-after-1024x360-back");
}

// ---- The least size

struct LeastCase
{
    const char *name;
    Device::Idiom idiom;
    QSize least;
};

void PrintTo(const LeastCase &leastCase, std::ostream *out)
{
    *out << leastCase.name;
}

class LeastWindowSizeTest : public WindowSizesFixture, public ::testing::WithParamInterface<LeastCase>
{
};

// Dragged smaller than its screens can show, the window stops at its least size, in either
// shape, and the channel list shows whole there.
TEST_P(LeastWindowSizeTest, TheWindowKeepsItsScreensWhole)
{
    launch(GetParam().idiom);
    ASSERT_FALSE(HasFatalFailure());
    const QSize least = GetParam().least;
    for (const QSize &asked : {QSize(200, 150), QSize(100, 100), QSize(least.width() + 40, 120)}) {
        SCOPED_TRACE(sizeName(asked).toStdString());
        ASSERT_TRUE(LaunchedProgram::resizeWindow(window, asked));
        const QSize expected = asked.expandedTo(least);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return window->size() == expected && window->frame().size() == QSizeF(expected); }, 10000))
            << "the window is " << window->width() << "x" << window->height();
        TestSupport::waitUntil([] { return false; }, 300);
        EXPECT_TRUE(LayoutChecks::noFindings(ScreenChecks::textFits(window) + ScreenChecks::placement(window)));
        saveComposed(window, QStringLiteral("least-%1-asked-%2").arg(QString::fromLatin1(GetParam().name), sizeName(asked)));
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, LeastWindowSizeTest,
                         ::testing::Values(LeastCase{"phone", Device::Idiom::Phone, QSize(320, 300)},
                                           LeastCase{"tablet", Device::Idiom::Tablet, QSize(640, 360)}),
                         [](const ::testing::TestParamInfo<LeastCase> &info) { return std::string(info.param.name); });

} // namespace
