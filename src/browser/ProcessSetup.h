#pragma once

namespace melvaro::browser {

// The process-wide facts the web engine needs, set before the QApplication
// is made: shared OpenGL contexts, the Chinese locale for the engine's menus
// and error pages, and the renderer sandbox switched off when
// running as root (Chromium refuses to start as root with it), with a warning.
// The program, the tests and the benchmarks all call this.
void PrepareWebEngineProcess();

} // namespace melvaro::browser
