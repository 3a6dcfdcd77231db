#pragma once

namespace melvaro::browser {

// The process-wide facts the web engine needs, set before the QApplication
// is made: shared OpenGL contexts, no window-system OpenGL loaded (the views
// composite in software), the Chinese locale for the engine's menus and
// error pages, the engine's own media keys and media player switched off
// (the program has its own), and the renderer sandbox switched off when running as root
// (Chromium refuses to start as root with it), with a warning.
// The program, the tests and the benchmarks all call this.
void PrepareWebEngineProcess();

// Once the QApplication exists: programs started from here on get the
// desktop's own graphics settings back, not the ones made for this process.
void RestoreEnvironmentForChildren();

} // namespace melvaro::browser
