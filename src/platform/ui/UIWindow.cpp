#include "UIWindow.h"

#include "Bundle.h"
#include "Device.h"

UIWindow::UIWindow(QWidget *parent)
    : QWidget(parent)
{
    const QSize size = screenSizeForCurrentIdiom();
    resize(Device::isTablet() ? size.transposed() : size);
    setWindowTitle(Bundle::infoValue(QStringLiteral("CFBundleDisplayName")).toString());
    setAutoFillBackground(true);
}

QSize UIWindow::screenSizeForCurrentIdiom()
{
    return Device::isTablet() ? QSize(768, 1024) : QSize(375, 667);
}

void UIWindow::makeKeyAndVisible()
{
    show();
    raise();
    activateWindow();
}
