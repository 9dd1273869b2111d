#pragma once

// Lines the libraries under the engines write on an ordinary run that tell a user nothing: Qt's
// note that the session names no runtime folder, the sound server's absence (the player says
// so in its own words), the FFmpeg plugin's debug print, web pages' console messages and
// Chromium's internal log (a transient failure to set up its GPU command buffer, after which it
// goes on). They are kept back unless the log is verbose (--verbose), when they go to the log as
// debug lines or are written as the libraries write them. Warnings and errors of any other kind
// pass unchanged.
namespace LibraryNoise {

// Before the application object exists, once Log's verbosity is set; the user's own
// QT_LOGGING_RULES and Chromium log level still win.
void keepBack();

} // namespace LibraryNoise
