#pragma once

#include <QSize>
#include <QWidget>

// The application window: it stands for the device's screen, in points
// (phone 375x667, tablet 1024x768 in portrait).
class UIWindow : public QWidget
{
    Q_OBJECT
public:
    explicit UIWindow(QWidget *parent = nullptr);

    static QSize screenSizeForCurrentIdiom();
    void makeKeyAndVisible();
};
