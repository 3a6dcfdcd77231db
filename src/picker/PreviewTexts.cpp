#include "picker/PreviewTexts.h"

#include <utility>

namespace melvaro::picker {

namespace {

// Heap-held so that releasing them at exit does not race static destruction.
PreviewTexts* texts = nullptr;
std::function<void()>* observer = nullptr;

} // namespace

PreviewTexts& previewTexts() {
    if (texts == nullptr) {
        texts = new PreviewTexts;
    }
    return *texts;
}

void ReleasePreviewTexts() {
    delete texts;
    texts = nullptr;
    if (observer != nullptr) {
        (*observer)();
        delete observer;
        observer = nullptr;
    }
}

void SetPreviewReleaseObserver(std::function<void()> notify) {
    delete observer;
    observer = new std::function<void()>(std::move(notify));
}

} // namespace melvaro::picker
