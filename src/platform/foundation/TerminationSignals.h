#pragma once

// SIGINT, SIGTERM and SIGHUP end the program through its normal exit path: the event loop (and
// any loop nested in it) ends with status 128 + the signal's number, and what follows the
// application's exec() runs as after a closed window. A second such signal ends the program at
// once, should that path hang; one from the process that started the program does not: the
// scripts that start it pass on a signal that a terminal sends to the whole job, so the program
// gets that one twice.
//
// The handlers replace whatever the process started with: a shell starts a background job with
// SIGINT ignored, and a library that installs handlers of its own for these signals (the audio
// library does) only takes the default one, so the program stays the one that decides.
class TerminationSignals
{
public:
    // Main thread, once the application object exists. False (with a log line) when the signals
    // could not be taken; the program then ends the default way on them.
    static bool quitEventLoopOnTermination();
};
