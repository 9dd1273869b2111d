// The checks the tour and the screens' tests run over every widget: each finds its fault in a
// small window built to show it, and stays quiet on the same window laid out right.
#include "ScreenChecks.h"
#include "TestSupport.h"
#include "UIButton.h"
#include "UIKitTypes.h"
#include "UILabel.h"
#include "UIScrollView.h"
#include "UITableView.h"
#include "UITextView.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Long enough to overflow the narrow labels and to wrap over several lines in the text views.
const QString kLongName = QStringLiteral("A recording of the evening news with a long name that does not fit");

struct Case
{
    const char *what;
    std::function<void(UIView *window)> build; // adds the widgets to a 320x480 window
    QString expectedCheck;                     // empty: nothing found
};

// As in UIKit, a line count of 0 lets the text wrap without a limit. The label is returned so that
// a case can adjust it further, for example by giving it an object name.
UILabel *addLabel(UIView *parent, const QRectF &frame, const QString &text, int lines = 1)
{
    auto *label = new UILabel(frame);
    label->setFont(UIFont::systemFontOfSize(15));
    label->setText(text);
    label->setNumberOfLines(lines);
    parent->addSubview(label);
    return label;
}

// Runs the text check and then the placement check, and keeps the check names in that order. Both
// always run, so a case that expects one name also fails when the other check reports something as
// well.
QStringList checksFound(UIView *window)
{
    ScreenChecks::Options options;
    // The object name "elides" marks a widget whose text may end in an ellipsis. The cases set it
    // on labels holding the long name, and without it such a cut counts as a finding.
    options.mayElide = [](const QWidget *w) { return w->objectName() == QLatin1String("elides"); };
    QStringList checks;
    for (const ScreenChecks::Finding &finding : ScreenChecks::textFits(window, options) + ScreenChecks::placement(window, options))
        checks << finding.check;
    return checks;
}

// A text view holding the long name `repeats` times.
UITextView *textViewOf(const QRectF &frame, int repeats)
{
    auto *text = new UITextView(frame);
    QStringList names;
    for (int i = 0; i < repeats; ++i)
        names << kLongName;
    // Joined with spaces, so the text wraps between words like ordinary prose and its height grows
    // with the number of repeats.
    text->setText(names.join(' '));
    return text;
}

// A table of empty sections with an index of their titles.
class IndexedTable : public UITableView, public UITableViewDataSource
{
public:
    IndexedTable(const QRectF &frame, const QStringList &titles)
        : UITableView(frame)
        , m_titles(titles)
    {
        // The table is its own data source, so its titles live exactly as long as it does and no
        // second object has to be kept by the case.
        setDataSource(this);
    }
    int numberOfSectionsInTableView(UITableView *) override { return int(m_titles.size()); }
    int numberOfRowsInSection(UITableView *, int) override { return 0; }
    // With no rows in any section there is no cell to supply.
    UITableViewCell *cellForRowAtIndexPath(UITableView *, const NSIndexPath &) override { return nullptr; }
    QStringList sectionIndexTitlesForTableView(UITableView *) override { return m_titles; }

private:
    QStringList m_titles;
};

} // namespace

TEST(ScreenChecks, EachCheckFindsItsFaultAndOnlyIt)
{
    // Many cases come in pairs that differ in one measure or in the order of adding, so that a
    // check which reports too much fails as surely as one which reports too little. Frames are
    // relative to the view they are added to.
    const Case cases[] = {
        {"a line that fits", [](UIView *w) { addLabel(w, {10, 10, 300, 30}, "News"); }, {}},
        {"a line wider than its label", [](UIView *w) { addLabel(w, {10, 10, 120, 30}, kLongName); }, "text cut"},
        {"wrapped text in the height it needs", [](UIView *w) { addLabel(w, {10, 10, 120, 200}, kLongName, 0); }, {}},
        {"wrapped text in one line's height", [](UIView *w) { addLabel(w, {10, 10, 120, 30}, kLongName, 0); }, "text cut"},
        {"a name meant to be cut, in one line",
         [](UIView *w) { addLabel(w, {10, 10, 120, 30}, kLongName)->setObjectName("elides"); }, {}},
        {"a name meant to be cut, in two lines ending in an ellipsis",
         [](UIView *w) { addLabel(w, {10, 10, 120, 44}, kLongName, 2)->setObjectName("elides"); }, {}},
        {"a name meant to be cut, its two lines in one line's height",
         [](UIView *w) { addLabel(w, {10, 10, 120, 20}, kLongName, 2)->setObjectName("elides"); }, "text cut without an ellipsis"},
        {"a label under a painted view",
         [](UIView *w) {
             // The label spans y 10 to 40 and the view added after it spans 0 to 30, so the upper
             // 20 of the label's 30 points lie beneath paint.
             addLabel(w, {10, 10, 300, 30}, "News");
             auto *cover = new UIView({0, 0, 320, 30});
             cover->setBackgroundColor(Qt::gray);
             w->addSubview(cover);
         },
         "covered"},
        {"a label above a painted view",
         [](UIView *w) {
             // Same frames as in the case before, added in the opposite order: the later sibling
             // lies on top, so the label stays visible.
             auto *back = new UIView({0, 0, 320, 30});
             back->setBackgroundColor(Qt::gray);
             w->addSubview(back);
             addLabel(w, {10, 10, 300, 30}, "News");
         },
         {}},
        {"a button past the window's edge",
         [](UIView *w) {
             // 280 + 80 = 360, which is 40 past the window's width of 320.
             auto *button = new UIButton({280, 10, 80, 30});
             button->setTitle("Done");
             w->addSubview(button);
         },
         "outside the window"},
        {"a label cut by the view holding it",
         [](UIView *w) {
             // The holder is 20 high and the label 40, so its lower half is clipped. Both lie well
             // within the window, which keeps the window check out of it.
             auto *holder = new UIView({10, 10, 100, 20});
             w->addSubview(holder);
             addLabel(holder, {0, 0, 60, 40}, "News");
         },
         "cut by its container"},
        {"a row's label passing the right edge of its list",
         [](UIView *w) {
             // The label ends at 180 + 120 = 300 in a list 200 wide. The content is also 200 wide,
             // so no sideways scrolling could bring the rest into view.
             auto *list = new UIScrollView({10, 10, 200, 100});
             list->setContentSize({200, 400});
             w->addSubview(list);
             addLabel(list, {180, 10, 120, 30}, "News");
         },
         "cut by its container"},
        {"a row's label scrolled below its list",
         [](UIView *w) {
             // The label starts at y 300, below the 100 points on show, but ends at 330 within a
             // content height of 400. Scrolling reaches it, so being out of sight is no fault
             // here.
             auto *list = new UIScrollView({10, 10, 200, 100});
             list->setContentSize({200, 400});
             w->addSubview(list);
             addLabel(list, {10, 300, 120, 30}, "News");
         },
         {}},
        {"a text view within its holder",
         [](UIView *w) {
             auto *holder = new UIView({10, 10, 300, 200});
             w->addSubview(holder);
             auto *text = new UITextView({0, 0, 300, 100});
             text->setText(kLongName + " " + kLongName + " " + kLongName);
             holder->addSubview(text);
         },
         {}},
        {"a text view wider than its holder, its lines centred past both edges",
         [](UIView *w) {
             // The text view runs from -50 to 250 in a holder 200 wide and loses 50 points on each
             // side.
             auto *holder = new UIView({60, 10, 200, 200});
             w->addSubview(holder);
             auto *text = new UITextView({-50, 0, 300, 100});
             text->setText(kLongName + " " + kLongName + " " + kLongName);
             holder->addSubview(text);
         },
         "cut by its container"},
        {"a text view a line short in an alert's box, with room to spare in the window",
         [](UIView *w) {
             // Six copies of the name need more than the 100 points given. That height is far
             // below three quarters of the window (360 of 480), so having to scroll here counts as
             // cut text.
             auto *box = new UIView({10, 100, 300, 140});
             w->addSubview(box);
             box->addSubview(textViewOf(QRectF(10, 10, 280, 100), 6));
         },
         "text cut"},
        {"a text view taller than three quarters of the window, scrolling the rest with a dark handle",
         [](UIView *w) { w->addSubview(textViewOf(QRectF(10, 10, 300, 400), 40)); },
         {}},
        {"a scrolling text view whose handle is paler than the groove around it",
         [](UIView *w) {
             // At 400 points the view is over the 360 that make scrolling acceptable, as in the
             // case before, which leaves the colours of the bar as the one fault.
             UITextView *text = textViewOf(QRectF(10, 10, 300, 400), 40);
             w->addSubview(text);
             // The bars are children of the text view, so they can be restyled from outside: a
             // handle of 245 on a groove of 110 turns the usual contrast round.
             for (QScrollBar *bar : text->findChildren<QScrollBar *>())
                 bar->setStyleSheet("QScrollBar:vertical { background: rgb(110, 110, 110); width: 10px; }"
                                    "QScrollBar::handle:vertical { background: rgb(245, 245, 245); min-height: 20px; }");
         },
         "scroll bar against the text"},
        {"a short text in a tall text view, a painted view over its empty lower part",
         [](UIView *w) {
             w->addSubview(textViewOf(QRectF(10, 10, 300, 150), 1));
             // The text view spans y 10 to 160 and this view covers it from 110 down. The single
             // copy of the name ends above that, so no written line is hidden.
             auto *below = new UIView({0, 110, 320, 200});
             below->setBackgroundColor(Qt::gray);
             w->addSubview(below);
         },
         {}},
        {"a section index past the right edge of the pane holding its table's screen",
         [](UIView *w) {
             auto *pane = new UIView({0, 0, 205, 400});
             w->addSubview(pane);
             // Shifted by 10 in a pane of the same width, so the table's right edge, where the
             // index stands, falls at 215 against the pane's 205. The window is 320 wide and plays
             // no part.
             auto *screen = new UIView({10, 0, 205, 400});
             pane->addSubview(screen);
             auto *table = new IndexedTable({0, 0, 205, 400}, {QString::fromUtf8("央视频道"), "A"});
             screen->addSubview(table);
             table->reloadData();
         },
         "cut by its container"},
        {"a text field too narrow for a character",
         [](UIView *w) {
             // A plain Qt field, not one of the UIKit classes, so the checks must know it as well.
             // Four pixels cannot hold one character.
             auto *field = new QLineEdit(w);
             field->setGeometry(10, 10, 4, 28);
             field->setText(QString::fromUtf8("频道"));
         },
         "text cut"},
        {"a text field showing the end of a long address",
         [](UIView *w) {
             // setText leaves the cursor at the end and the field scrolls to it. A reader can move
             // through the rest, so text longer than the field is not a finding.
             auto *field = new QLineEdit(w);
             field->setGeometry(10, 10, 120, 28);
             field->setText(kLongName);
         },
         {}},
    };
    for (const Case &c : cases) {
        // A fresh window for each case, so that no widget or finding carries over to the next.
        UIView window({0, 0, 320, 480});
        window.setBackgroundColor(Qt::white);
        c.build(&window);
        window.show();
        // Checks run after the window is really on screen, since child widgets are not visible
        // before it is shown. A failure here ends the whole test, not just the case.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << c.what;
        const QStringList found = checksFound(&window);
        if (c.expectedCheck.isEmpty())
            EXPECT_TRUE(found.isEmpty()) << c.what << ": " << found.join(", ").toStdString();
        else
            EXPECT_EQ(found, QStringList{c.expectedCheck}) << c.what;
    }
}

// A widget checked alone (as the screens' tests do) meets the same measures.
TEST(ScreenChecks, AWidgetAloneIsShownWholeOrNamesWhatHidesIt)
{
    UIView window({0, 0, 320, 480});
    UILabel *covered = addLabel(&window, {10, 10, 300, 30}, "News");
    UILabel *free = addLabel(&window, {10, 100, 300, 30}, "Sports");
    // Covers y 0 to 20: it takes the upper 10 points of the first label, at 10 to 40, and stays
    // clear of the second, which starts at 100.
    auto *cover = new UIView({0, 0, 320, 20});
    cover->setBackgroundColor(Qt::gray);
    window.addSubview(cover);
    UILabel *hidden = addLabel(&window, {10, 200, 300, 30}, "Weather");
    hidden->setHidden(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(ScreenChecks::hiddenParts(free).isEmpty());
    // The count is asserted first because taking the first element of an empty list is not
    // allowed.
    ASSERT_EQ(ScreenChecks::hiddenParts(covered).size(), 1);
    EXPECT_EQ(ScreenChecks::hiddenParts(covered).first().check, "covered");
    EXPECT_EQ(ScreenChecks::hiddenParts(hidden).first().check, "not shown");
}
