#pragma once

// Connects the services that have no widgets to the screen: logos and ad pictures load through
// the logo cache, and alerts asked for by the channel data show as alert views. Called once at
// start, on the main thread, before any screen exists.
void installPlatformSeams();
