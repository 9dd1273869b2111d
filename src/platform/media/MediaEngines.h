#pragma once

// The real engines behind the system movie player (Qt Multimedia) and the web views (Qt
// WebEngine), kept in a library of their own so that only the application and their own tests
// link those modules.

// What the engines need of the process before the application object exists: shared OpenGL
// contexts for WebEngine, FFmpeg as Qt Multimedia's backend (the one the player already
// depends on), Chromium's sandbox off only where it cannot run (as root), and their libraries'
// noise kept back (LibraryNoise). After Log's verbosity is set.
void prepareMediaProcess();

// Makes every movie player and web view made from now on use the real engines. Main thread,
// after the application object exists.
void installMediaEngines();
