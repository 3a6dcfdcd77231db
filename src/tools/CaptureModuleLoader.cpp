#include "tools/CaptureModuleLoader.h"

#include "shared/Descriptor.h"
#include "shared/SystemErrors.h"

#include <QFile>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace melvaro::tools {

namespace {

bool readExactly(int fd, std::vector<std::uint8_t>& into) {
    std::size_t got = 0;
    while (got < into.size()) {
        const ssize_t n =
            ::pread(fd, into.data() + got, into.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

QString openFailure(int error) {
    if (error == ELOOP) {
        return QStringLiteral("该路径是一个符号链接");
    }
    return SystemErrorText(error);
}

} // namespace

LoadOutcome LoadVerifiedModule(const QString& path, const ByteSet& expected, const char* symbol) {
    Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) {
        return {nullptr, openFailure(errno)};
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return {nullptr, QStringLiteral("该路径不是普通文件")};
    }
    if (st.st_uid != ::geteuid()) {
        return {nullptr, QStringLiteral("该文件属于其他用户")};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    if (st.st_size != expected.size() || !readExactly(file.get(), bytes) ||
        std::memcmp(bytes.data(), expected.data(), bytes.size()) != 0) {
        return {nullptr, QStringLiteral("文件内容与程序携带的模块不一致")};
    }
    // Loading through the descriptor loads the very file that was checked.
    const QByteArray self = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(file.get());
    void* module = ::dlopen(self.constData(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* error = ::dlerror();
        return {nullptr,
                error != nullptr ? QString::fromLocal8Bit(error) : QStringLiteral("无法载入模块")};
    }
    // Never unloaded: code of the module may still be referred to (its
    // windows' classes, its clipboard data) after the call returns. The
    // descriptor stays open with it, so its /proc name never stands for
    // another file that the loader would take for this one.
    file.release();
    void* entry = ::dlsym(module, symbol);
    if (entry == nullptr) {
        return {nullptr, QStringLiteral("模块没有导出函数 %1").arg(QLatin1String(symbol))};
    }
    return {reinterpret_cast<CaptureEntry>(entry), {}};
}

} // namespace melvaro::tools
