#pragma once

#include "CoreViewController.h"

#include <QPointer>

#include "UINavigationBar.h"
#include "UITextView.h"

// The read-only disclaimer screen. On phones one instance lives with the side menu and shows
// under the drawer's bar with the menu button; on tablets each presentation is a new form
// sheet that carries its own bar with a done button. Main thread only.
class DeclareViewController : public CoreViewController
{
public:
    using Ptr = std::shared_ptr<DeclareViewController>;
    // The screen's layout ("DeclareViewController"): its own bar with a done button over the
    // text view. The bar is hidden on phones, where the drawer's bar takes its place.
    static Ptr initWithNibName(const QString &nibName);

    void tapDoneBtn();
    void leftDrawerButtonPress();

    UINavigationBar *navigationbar() const { return m_navigationbar; }
    UITextView *txtView() const { return m_txtView; }

private:
    explicit DeclareViewController(const QRectF &frame);
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override;
    void viewDidLayoutSubviews() override;
    // The text starts below whichever bar shows over it: its own, or the drawer's, which is
    // lower on a phone in landscape.
    void placeTextBelowTheBar();

    UINavigationItem m_barItem;
    QPointer<UINavigationBar> m_navigationbar;
    QPointer<UITextView> m_txtView;
};
