// Each device's delegate launches into the window of its idiom.
#include "AppDelegate.h"
#include "Device.h"
#include "ProcessStartup.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

TEST(AppDelegates, EachShowsTheWindowOfItsIdiom)
{
    struct Case { Device::Idiom idiom; QSize size; };
    for (const Case &c : {Case{Device::Idiom::Phone, {375, 667}}, Case{Device::Idiom::Tablet, {1024, 768}}}) {
        Device::setIdiom(c.idiom);
        // The class name is looked up without an argument, so the idiom has to be set before this
        // call.
        auto delegate = AppDelegate::create(ProcessStartup::delegateClassNameForIdiom());
        ASSERT_TRUE(delegate);
        ASSERT_TRUE(delegate->launch());
        ASSERT_TRUE(delegate->window());
        EXPECT_TRUE(delegate->window()->isVisible());
        EXPECT_EQ(delegate->window()->size(), c.size);
    }
    // An unknown class name yields a null delegate.
    EXPECT_FALSE(AppDelegate::create("NoSuchDelegate"));
    // The idiom outlives the test, and the last case left it at Tablet.
    Device::setIdiom(Device::Idiom::Phone);
}
