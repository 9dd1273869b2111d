#include "XInput.h"

#include "TestSupport.h"

#include <QProcess>
#include <QWidget>

namespace XInput {

bool click(const QPoint &global)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                                           QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
    // The program goes on painting and answering meanwhile, as it does while a user clicks.
    return tool.waitForStarted(30000) && TestSupport::waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 60000)
           && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool click(QWidget *widget)
{
    return widget && click(widget->mapToGlobal(widget->rect().center()));
}

} // namespace XInput
