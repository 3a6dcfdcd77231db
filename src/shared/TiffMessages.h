#pragma once

namespace melvaro {

// What libtiff says about a damaged file goes to the debug output (category
// melvaro.pictures) from now on. Qt's TIFF plugin reads through libtiff; Qt
// 6.4's sets no handler, so libtiff's defaults print its errors and warnings
// on the standard error. Qt 6.8's gives each file handlers of its own (Qt's
// category qt.imageformats.tiff, off in a normal run), which come first.
// Called before each decode that may reach the plugin; cheap after the first.
void RouteTiffMessages();

} // namespace melvaro
