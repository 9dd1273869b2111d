#pragma once

#include <QString>

#include <memory>

class UIWindow;

// What the application run asks of its delegate.
class AppDelegate
{
public:
    virtual ~AppDelegate();
    virtual bool didFinishLaunching() = 0;

    UIWindow *window() const { return m_window.get(); }

    // Makes the delegate of the given class name: "AppDelegate_main" or "AppDelegate_iphone".
    static std::unique_ptr<AppDelegate> create(const QString &className);

protected:
    std::unique_ptr<UIWindow> m_window;
};
