#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// How code without widgets asks for an alert with an acknowledgement button. The application
// installs a presenter that shows a real alert view; until then (and in code run without a
// screen) the alert is written to the log. Main thread only.
struct AlertRequest
{
    QString title;   // already localized; may be empty
    QString message; // already localized
    QStringList buttons;
};

class AlertSeam
{
public:
    static void show(const AlertRequest &request);
    static void setPresenter(std::function<void(const AlertRequest &)> presenter);
};
