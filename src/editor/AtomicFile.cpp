#include "editor/AtomicFile.h"

namespace melvaro::editor {

namespace {

// The export: synced before the rename, and written in place where the
// folder takes no new file.
constexpr SafeWriteOptions kExportOptions{
    .permissions = std::nullopt, .sync = true, .inPlaceInClosedFolder = true};

FileFailure failureOf(const WriteFailure& failure) {
    switch (failure.refusal) {
    case WriteRefusal::SymbolicLink:
        return FileFailure::SymbolicLink;
    case WriteRefusal::NotRegularFile:
        return FileFailure::NotRegularFile;
    case WriteRefusal::OtherOwner:
        return FileFailure::OtherOwner;
    case WriteRefusal::None:
        break;
    }
    return FailureFromErrno(failure.error, FileAccess::Write);
}

} // namespace

AtomicFileWriter::AtomicFileWriter(const QString& path) : writer_(path, kExportOptions) {}

bool AtomicFileWriter::write(const QByteArray& bytes) {
    return writer_.write(bytes);
}

bool AtomicFileWriter::commit() {
    return writer_.commit();
}

FileFailure AtomicFileWriter::failure() const {
    return failureOf(writer_.failure());
}

WriteResult ReplaceFile(const QString& path, const QByteArray& bytes) {
    AtomicFileWriter writer(path);
    if (!writer.write(bytes) || !writer.commit()) {
        return {false, writer.failure()};
    }
    return {true, FileFailure::Other};
}

} // namespace melvaro::editor
