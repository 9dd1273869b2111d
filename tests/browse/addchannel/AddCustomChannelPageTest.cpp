/*
 * Exercises the phone and tablet forms that add a user's channel, from typed texts or a tapped
 * help-page link to the stored record, the alert and the notification. A test shows a page with
 * showPhonePage() or showTabletPage(), drives it through its fields, buttons or web engine, and
 * reads the outcome from the channel store, the visible alerts and the views. Animations and
 * queued work run on virtual time, which moves on with MainQueue::advance(). The store, the help
 * address, the idiom and the clock are shared state, so the fixture resets them around each test.
 */
#include "AddCustomChannelPage.h"
#include "AddCustomChannelPage_ipone.h"
#include "Bundle.h"
#include "ConfigAgent.h"
#include "CustomChDataHelper.h"
#include "Device.h"
#include "MenuNavigationController.h"
#include "NotificationCenter.h"
#include "TestSupport.h"
#include "UIActivityIndicatorView.h"
#include "UIApplication.h"
#include "UIAlertView.h"
#include "UIBarButtonItem.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UIDriver.h"
#include "UILabel.h"
#include "UITextView.h"
#include "UIWindow.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// The add-channel pages in a window on virtual time, their help pages on the headless engine.
class AddChannelPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MainQueue::enableVirtualTime();
        // The blank and the Chinese letters are there to be percent-encoded, and a test below
        // compares the encoded form. The page loads this address when it appears, so it is set
        // before a page is shown.
        ConfigAgent::getInstance().relatedChannelInfoURL = "http://127.0.0.1:9/频道 帮助.html";
        CustomChDataHelper::getInstance().deleteAllObject();
        // The callback holds this, so TearDown removes the observer before the fixture goes.
        NotificationCenter::defaultCenter().addObserver(this, AddCustomChannelPageBase::kChannelAdded,
                                                        [this](const Notification &) { ++added; });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(this);
        // Alerts are dismissed while the page and window still live, and virtual time is turned
        // off last because dismissAlerts() advances it.
        dismissAlerts();
        root.reset();
        window.reset();
        CustomChDataHelper::getInstance().deleteAllObject();
        ConfigAgent::getInstance().relatedChannelInfoURL.clear();
        Device::setIdiom(Device::Idiom::Phone);
        MainQueue::disableVirtualTime();
    }

    // The phone page as the drawer's centre, with a side menu to its left.
    std::shared_ptr<AddCustomChannelPage_ipone> showPhonePage()
    {
        Device::setIdiom(Device::Idiom::Phone);
        window = std::make_unique<UIWindow>();
        window->makeKeyAndVisible();
        auto page = std::make_shared<AddCustomChannelPage_ipone>(UIScreen::mainScreen().bounds());
        auto drawer = std::make_shared<UIDrawerController_Custom>(std::make_shared<MenuNavigationController>(page),
                                                                  std::make_shared<UIViewController>());
        root = drawer;
        window->setRootViewController(drawer);
        MainQueue::advance(1);
        return page;
    }
    // The tablet page as a form sheet over an empty screen.
    std::shared_ptr<AddCustomChannelPage> showTabletPage()
    {
        Device::setIdiom(Device::Idiom::Tablet);
        window = std::make_unique<UIWindow>();
        window->makeKeyAndVisible();
        root = std::make_shared<UIViewController>();
        window->setRootViewController(root);
        auto page = std::make_shared<AddCustomChannelPage>(QRectF(0, 0, 540, 540));
        auto navigation = std::make_shared<UINavigationController>(page);
        navigation->setModalPresentationStyle(UIViewController::ModalPresentationStyle::FormSheet);
        navigation->setModalTransitionStyle(UIViewController::ModalTransitionStyle::CoverVertical);
        // The sheet is presented with animation. Advancing the clock lets it finish, and
        // root->presentedViewController() later tells whether the sheet is still open.
        root->presentViewController(navigation, true);
        MainQueue::advance(1);
        return page;
    }

    static RecordingWebPageEngine *engine(AddCustomChannelPageBase &page)
    {
        return dynamic_cast<RecordingWebPageEngine *>(page.webView()->engine());
    }
    static QVariantList storedChannels()
    {
        CustomChDataHelper::getInstance().Update();
        return CustomChDataHelper::getInstance().dataSource;
    }
    // Holds one text per visible alert, so comparing it with a list of one also proves that no
    // second alert is up.
    static QStringList alertMessages()
    {
        QStringList messages;
        for (UIAlertView *alert : UIAlertView::visibleAlerts())
            messages << alert->message();
        return messages;
    }
    static void dismissAlerts()
    {
        for (UIAlertView *alert : UIAlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        MainQueue::advance(1);
    }
    static UITableViewCell *row(AddCustomChannelPageBase &page, int index)
    {
        return page.mainTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(index, 0));
    }

    std::unique_ptr<UIWindow> window;
    // The drawer after showPhonePage(), but the controller that presents the sheet after
    // showTabletPage(), so a cast of it depends on which page was shown last.
    UIViewController::Ptr root;
    int added = 0;
};

} // namespace

TEST_F(AddChannelPageTest, DoneValidatesTheFormAndStoresTheChannel)
{
    auto page = showPhonePage();
    struct Case
    {
        const char *what;
        QString name, address;
        QString alert;          // the localized key of the alert shown
        QVariantMap stored;     // the channel stored, none when the form is refused
    };
    const QList<Case> cases = {
        {"a capital scheme becomes lower case", "CCTV-1", "HTTP://Example.COM/Live.m3u8", "AddSuccess",
         {{"name", "CCTV-1"}, {"url", "http://Example.COM/Live.m3u8"}}},
        {"two schemes keep their case", "双", "RTMP://a/HTTP://b", "AddSuccess",
         {{"name", "双"}, {"url", "RTMP://a/HTTP://b"}}},
        {"both texts are trimmed", "  湖南卫视 \n", "\t http://h/hn.m3u8  ", "AddSuccess",
         {{"name", "湖南卫视"}, {"url", "http://h/hn.m3u8"}}},
        {"a name of blanks is empty", "   ", "http://h/a", "Please_input_name_and_URL", {}},
        {"an address without a scheme", "name", "www.example.com/live", "URLFormatError", {}},
        {"an empty address is a format error first", "", "  ", "URLFormatError", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one page and one store, so the store and the counter start empty each
        // time. Otherwise a channel stored by one case would spoil the comparison in the next.
        CustomChDataHelper::getInstance().deleteAllObject();
        added = 0;
        page->channelName()->setText(c.name);
        page->channelURL()->setText(c.address);
        QTest::keyClick(page->channelName()->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(alertMessages(), QStringList{Bundle::localizedString(c.alert)});
        const QVariantList stored = storedChannels();
        if (c.stored.isEmpty()) {
            EXPECT_TRUE(stored.isEmpty());
            EXPECT_EQ(added, 0);
            EXPECT_EQ(page->channelName()->text(), c.name) << "a refused form keeps its texts";
        } else {
            EXPECT_EQ(stored, QVariantList{c.stored});
            EXPECT_EQ(added, 1);
            EXPECT_EQ(page->channelName()->text(), "");
            EXPECT_EQ(page->channelURL()->text(), "");
        }
        dismissAlerts();
    }
}

TEST_F(AddChannelPageTest, TheAddButtonAddsAndThePageStaysForTheNextChannel)
{
    auto page = showTabletPage();
    page->channelName()->setText("凤凰中文");
    page->channelURL()->setText("http://h/fh.m3u8");
    page->navigationItem().rightBarButtonItem()->trigger();
    EXPECT_EQ(storedChannels().size(), 1);
    dismissAlerts();
    page->channelName()->setText("凤凰资讯");
    page->channelURL()->setText("http://h/zx.m3u8");
    page->onTapAddButton();
    EXPECT_EQ(storedChannels().size(), 2);
    EXPECT_EQ(added, 2);
    EXPECT_NE(root->presentedViewController(), nullptr);
}

TEST_F(AddChannelPageTest, ThePageOwnsItsFieldsThroughCellReuse)
{
    auto page = showPhonePage();
    page->channelName()->setText("保留");
    // A QPointer turns null when its object is deleted, so a field that went away with its cell is
    // caught by the ASSERT_TRUE below instead of being used after it is freed.
    const QPointer<UITextField> name = page->channelName();
    const QPointer<UITextField> address = page->channelURL();
    for (int reload = 0; reload < 4; ++reload) {
        page->mainTableView()->reloadData();
        MainQueue::advance(1);
        ASSERT_TRUE(name && address) << "a reused cell deleted a field";
        EXPECT_TRUE(name->isDescendantOfView(row(*page, 0)));
        EXPECT_TRUE(address->isDescendantOfView(row(*page, 1)));
        for (int r = 0; r < 2; ++r) {
            // findChildren() covers all descendants of the content view, so a field left over from
            // the cell's use for another row would make the list longer than one.
            const QList<UITextField *> fields = row(*page, r)->contentView()->findChildren<UITextField *>();
            EXPECT_EQ(fields, QList<UITextField *>{r == 0 ? name.data() : address.data()}) << "one field per row";
        }
    }
    EXPECT_EQ(name->text(), "保留");
    EXPECT_EQ(name->tag(), 98);
    EXPECT_EQ(address->tag(), 99);
    EXPECT_EQ(address->placeholder(), Bundle::localizedString("INPUTURLADDRESS"));
}

TEST_F(AddChannelPageTest, ATappedChannelLinkFillsTheFormInsteadOfLoading)
{
    auto page = showPhonePage();
    RecordingWebPageEngine *web = engine(*page);
    ASSERT_NE(web, nullptr);
    struct Case
    {
        const char *what;
        QUrl link;
        bool loads;
        QString address, name; // the fields afterwards
    };
    // The cases run in order on one page: the last two expect the texts the second one left,
    // because a link that loads must not touch the fields. The address is what stands before
    // "ch=", without the "?" or "&" in front of it, and the name is the decoded value. "%E5%A4" is
    // only the first two of the three bytes of "央", so it is not valid UTF-8.
    const QList<Case> cases = {
        {"a stream and its name", QUrl("http://s/live/cctv1.m3u8?ch=CCTV-1%20%E7%BB%BC%E5%90%88"), false,
         "http://s/live/cctv1.m3u8", "CCTV-1 综合"},
        {"after other parameters", QUrl("http://s/play?id=7&ch=%E5%A4%AE%E8%A7%86"), false, "http://s/play?id=7", "央视"},
        {"a link without ch= loads", QUrl("http://s/more.html"), true, "http://s/play?id=7", "央视"},
        {"bytes that are not UTF-8 load as usual", QUrl("http://s/a?ch=%E5%A4"), true, "http://s/play?id=7", "央视"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(web->tapLink(c.link), c.loads);
        EXPECT_EQ(page->channelURL()->text(), c.address);
        EXPECT_EQ(page->channelName()->text(), c.name);
    }
    page->webView()->loadRequest(QUrl("http://s/page?ch=x"));
    EXPECT_EQ(web->calls().last(), "load http://s/page?ch=x") << "only tapped links are read";
}

TEST_F(AddChannelPageTest, TheHelpPageLoadsAtEveryAppearanceWithItsIndicatorAndSaysWhenItFails)
{
    auto page = showPhonePage();
    RecordingWebPageEngine *web = engine(*page);
    EXPECT_EQ(web->calls().size(), 1);
    EXPECT_EQ(web->url().toEncoded(), "http://127.0.0.1:9/%E9%A2%91%E9%81%93%20%E5%B8%AE%E5%8A%A9.html");
    EXPECT_TRUE(page->tipView()->isAnimating());
    web->finish();
    EXPECT_FALSE(page->tipView()->isAnimating());
    EXPECT_TRUE(page->helpUnavailableLabel()->isHidden());

    // Hides the page and shows it again by hand. The second appearance loads the same address once
    // more, although the first load had finished.
    page->beginAppearanceTransition(false, false);
    page->endAppearanceTransition();
    page->beginAppearanceTransition(true, false);
    page->endAppearanceTransition();
    EXPECT_EQ(web->calls().size(), 2);
    EXPECT_EQ(web->calls()[0], web->calls()[1]);
    EXPECT_TRUE(page->tipView()->isAnimating());
    web->fail("unreachable");
    EXPECT_FALSE(page->tipView()->isAnimating());
    // The explanation's "the page below" points at nothing: the page's place says so.
    EXPECT_FALSE(page->helpUnavailableLabel()->isHidden());
    EXPECT_EQ(page->helpUnavailableLabel()->text(), Bundle::localizedString("HelpPageUnavailable"));
}

TEST_F(AddChannelPageTest, WithoutAHelpAddressNothingLoadsAndThePageSaysSo)
{
    // SetUp filled the address in, and the first appearance would load it, so it is cleared before
    // the page is shown. The user then sees the same label as after a failed load, without any
    // call to the engine.
    ConfigAgent::getInstance().relatedChannelInfoURL.clear();
    auto page = showPhonePage();
    EXPECT_TRUE(engine(*page)->calls().isEmpty());
    EXPECT_FALSE(page->tipView()->isAnimating());
    EXPECT_FALSE(page->helpUnavailableLabel()->isHidden());
}

TEST_F(AddChannelPageTest, PhoneBarButtonsOpenTheDrawerAndTabletCloses)
{
    auto phone = showPhonePage();
    // The cast holds only while root is the drawer. showTabletPage() below replaces root and
    // window, so this pointer must not be used past that call.
    auto *drawer = static_cast<UIDrawerController *>(root.get());
    auto menu = phone->navigationItem().leftBarButtonItem();
    ASSERT_NE(menu->customView(), nullptr);
    EXPECT_EQ(menu->customView()->frame().size(), QSizeF(20, 20));
    // The button acts on touch-down, and the open side is read after the clock has advanced.
    // leftDrawerButtonPress() then closes the drawer that this press opened, so the same control
    // works both ways.
    static_cast<UIControl *>(menu->customView())->sendActionsForControlEvents(UIControlEventTouchDown);
    MainQueue::advance(1);
    EXPECT_EQ(drawer->openSide(), UIDrawerController::Side::Left);
    phone->leftDrawerButtonPress();
    MainQueue::advance(1);
    EXPECT_EQ(drawer->openSide(), UIDrawerController::Side::None);

    auto tablet = showTabletPage();
    EXPECT_EQ(tablet->navigationItem().leftBarButtonItem()->title(), Bundle::localizedString("CLOSEBUTTON"));
    EXPECT_EQ(tablet->title(), Bundle::localizedString("AddCosLiveVideoSourceTitle"));
    tablet->navigationItem().leftBarButtonItem()->trigger();
    MainQueue::advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// The hint keeps 5 points from the sides in both orientations, and a turn back to portrait lays
// the page out as it was first built.
TEST_F(AddChannelPageTest, ThePhonePageLaysItselfOutForEachOrientation)
{
    auto page = showPhonePage();
    struct Case { UIInterfaceOrientation orientation; QRectF table, description, web; };
    const QSizeF portrait = UIApplication::sizeInOrientation(UIInterfaceOrientation::Portrait);
    const QSizeF landscape = UIApplication::sizeInOrientation(UIInterfaceOrientation::LandscapeLeft);
    // Taken before any turn, so the last case compares the page with its own first layout. The
    // expectation below pins the hint's portrait numbers separately.
    const Case first = {UIInterfaceOrientation::Portrait, page->mainTableView()->frame(), page->descriptionTextView()->frame(),
                        page->webView()->frame()};
    EXPECT_EQ(first.description, QRectF(5, 130, portrait.width() - 10, 80));
    // The landscape turn comes first, or the return to portrait would have nothing to undo. In
    // landscape the table ends at 100, the hint runs from there to 165, and the help page starts
    // at 170, 5 points lower.
    const QList<Case> cases = {
        {UIInterfaceOrientation::LandscapeLeft, QRectF(0, 0, landscape.width(), 100),
         QRectF(5, 100, landscape.width() - 10, 65), QRectF(0, 170, landscape.width(), landscape.height() - 150)},
        first,
    };
    for (const Case &c : cases) {
        // The frames are read straight after the call, without advancing the clock, so they must
        // be in place when it returns and not when the 0.3 duration is over.
        page->willRotateToInterfaceOrientation(c.orientation, 0.3);
        EXPECT_EQ(page->mainTableView()->frame(), c.table);
        EXPECT_EQ(page->descriptionTextView()->frame(), c.description);
        EXPECT_EQ(page->webView()->frame(), c.web);
    }
}

TEST_F(AddChannelPageTest, TheTabletPageStandsBelowItsBarAtItsOwnFrames)
{
    auto page = showTabletPage();
    EXPECT_EQ(page->mainTableView()->frame(), QRectF(0, 0, 540, 205));
    EXPECT_EQ(page->descriptionTextView()->frame(), QRectF(50, 90, 440, 150));
    // The help page reaches the page's foot, below the sheet's bar.
    EXPECT_EQ(page->webView()->frame(), QRectF(0, 205, 540, 620 - UINavigationBar::kHeight - 205));
    UINavigationBar *bar = page->navigationController()->navigationBar();
    // The page's top is the bar's bottom edge, so no part of the table lies under the bar and it
    // needs no top inset.
    EXPECT_EQ(page->view()->originInWindow().y(), bar->originInWindow().y() + bar->frame().height());
    EXPECT_EQ(page->mainTableView()->contentInset().top, 0);

    // What shows at each row is its field, nothing of the bar: typing there fills it.
    UITableView *table = page->mainTableView();
    for (int row : {0, 1}) {
        const QRectF rect = table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
        const QPointF point(300, rect.center().y());
        UIDriver::tap(table, point);
        QPoint local;
        // Typing goes to the widget found at the point, not to the field directly. Anything lying
        // over a row would be found instead, and the ancestor check would stop the test.
        QWidget *shown = UIDriver::targetAt(table, point, local);
        UITextField *field = row == 0 ? page->channelName() : page->channelURL();
        ASSERT_TRUE(field->isAncestorOf(shown)) << row;
        UIDriver::type(shown, row == 0 ? "Phoenix HK" : "http://127.0.0.1/live.m3u8");
    }
    EXPECT_EQ(page->channelName()->text(), "Phoenix HK");
    EXPECT_EQ(page->channelURL()->text(), "http://127.0.0.1/live.m3u8");
}
