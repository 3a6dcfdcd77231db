#pragma once

class QMenu;
class QWebEngineView;

namespace melvaro::browser {

// Leaves in a page's context menu only what the program carries out. The
// engine offers to save the page, links, pictures and media as downloads,
// which the program never takes (a page's downloads are refused), and opens
// a page's source as a browser tab, which the program does not have: the
// download items go, and 查看页面源代码 opens the source in a window of its
// own (SourceWindow).
void FitPageMenu(QMenu& menu, QWebEngineView& view);

} // namespace melvaro::browser
