#include "AppDelegate.h"
#include "CommandLine.h"
#include "DescriptorBudget.h"
#include "GraphicsProcess.h"
#include "MediaEngines.h"
#include "PlatformSeams.h"
#include "ProcessHeap.h"
#include "ProcessStartup.h"
#include "TerminationSignals.h"

#include <QApplication>

#include <clocale>

int main(int argc, char *argv[])
{
    if (CommandLine::answeredBeforeStart(argc, argv))
        return 0;
    // The Wi-Fi transfer server sizes its connections from the open files the process may have.
    DescriptorBudget::raiseOpenFileLimit();
    ProcessHeap::prepare();
    GraphicsProcess::prepare();
    prepareMediaProcess();
    QApplication app(argc, argv);
    TerminationSignals::quitEventLoopOnTermination();
    // The application object adopts the user's locale for the C library too; under a
    // comma-decimal locale the libraries that read numbers with strtod (FFmpeg's options among
    // them) would take "0.5" for 0. Texts and dates still follow the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    if (!CommandLine::apply(app.arguments()))
        return 2;

    installPlatformSeams();
    installMediaEngines();
    const QString delegateClass = ProcessStartup::run();
    std::unique_ptr<AppDelegate> delegate = AppDelegate::create(delegateClass);
    if (!delegate || !delegate->launch())
        return 1;
    const int status = app.exec();
    delegate.reset();
    AppDelegate::stopServices();
    GraphicsProcess::tearDown();
    return status;
}
