#pragma once

// The process-wide graphics set-up that every program with windows shares (the application and
// each test process), so that both draw, and exit, the same way.
namespace GraphicsProcess {

// Call once before the application object exists: OpenGL contexts share their objects, and
// Mesa's software rasterizer is held to a few threads.
void prepare();

// Call after the event loop (or the tests) while the application object still exists: deletes
// every widget that is left, and any GL window of no widget, so each OpenGL context, and the rasterizer threads it runs, ends
// here in order instead of inside the closing of the display connection, where Mesa can hang
// joining them. Main thread only.
void tearDown();

} // namespace GraphicsProcess
