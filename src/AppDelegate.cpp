/*
 * Chooses the application's delegate by class name, matched exactly and case-sensitively; an
 * unknown name gives a null pointer.
 */
#include "AppDelegate.h"

#include "AppDelegate_iphone.h"
#include "AppDelegate_main.h"
#include "UIWindow.h"

// Defined here, where UIWindow.h is included, because destroying the window's unique_ptr needs the
// complete type.
AppDelegate::~AppDelegate() = default;

std::unique_ptr<AppDelegate> AppDelegate::create(const QString &className)
{
    if (className == QLatin1String("AppDelegate_main"))
        return std::make_unique<AppDelegate_main>();
    if (className == QLatin1String("AppDelegate_iphone"))
        return std::make_unique<AppDelegate_iphone>();
    return nullptr;
}
