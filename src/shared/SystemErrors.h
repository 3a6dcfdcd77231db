#pragma once

#include <QString>

namespace melvaro {

// What a failed system call's error number means, said in the program's own
// language: the C library's texts follow the user's locale, which need not
// be Chinese, and an error box must not switch language halfway. Numbers
// without a text of their own keep the library's wording after a Chinese
// lead-in, so nothing a support question needs is lost.
QString SystemErrorText(int error);

} // namespace melvaro
