#include "PreviewModule.h"
#include "UiText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <cstring>
#include <memory>

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the factory holds once the module is loaded; a failure is tried again on the next call.
struct LoadedModule
{
    PreviewModuleCreate *create = nullptr;
};

// Who could have put or changed the file at path, as ssh asks of a key: the file and every directory
// above it must belong to root or this user, and none may be writable by another user unless it is a
// sticky directory (where others cannot replace what is not theirs). Empty when no one else could.
QString foreignWriter(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty())
        return uiText("无法解析其路径");
    const uid_t user = ::geteuid();
    for (QString at = resolved; !at.isEmpty();
         at = at == QLatin1String("/") ? QString() : QFileInfo(at).absolutePath()) {
        struct stat status;
        if (::lstat(QFile::encodeName(at).constData(), &status) != 0)
            return uiText("无法查看 %1").arg(at);
        if (status.st_uid != 0 && status.st_uid != user)
            return uiText("%1 属于另一个用户").arg(at);
        const bool sticky = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX);
        const bool othersWrite =
            (status.st_mode & S_IWOTH) || ((status.st_mode & S_IWGRP) && status.st_gid != ::getegid());
        if (othersWrite && !sticky)
            return uiText("其他用户可以改写 %1").arg(at);
    }
    return QString();
}

// Why bytes cannot be a whole module of this version without running any of it: an ELF file cut short
// would end the program with a bus error as it loads, and a module of another version would run its
// constructors before its version could be asked. Empty when it can be.
QString moduleFileProblem(const QByteArray &bytes)
{
    Elf64_Ehdr header;
    if (bytes.size() < qsizetype(sizeof header) || !bytes.startsWith(ELFMAG))
        return uiText("不是可载入的模块");
    std::memcpy(&header, bytes.constData(), sizeof header);
    const auto within = [&](quint64 offset, quint64 length) {
        return offset <= quint64(bytes.size()) && length <= quint64(bytes.size()) - offset;
    };
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr) ||
        !within(header.e_phoff, quint64(header.e_phnum) * sizeof(Elf64_Phdr)) ||
        !within(header.e_shoff, quint64(header.e_shnum) * header.e_shentsize))
        return uiText("文件不完整");
    for (int index = 0; index < header.e_phnum; ++index) {
        Elf64_Phdr segment;
        std::memcpy(&segment, bytes.constData() + header.e_phoff + index * sizeof segment, sizeof segment);
        if (!within(segment.p_offset, segment.p_filesz))
            return uiText("文件不完整");
    }
    const QByteArray marker = QByteArray(ZABO_PREVIEW_MODULE_MARKER) + '\0';
    if (!bytes.contains('\0' + marker))
        return uiText("不属于这个版本的 Zabo（%1）").arg(QStringLiteral(ZABO_VERSION));
    return QString();
}

// Why the module at path must not be loaded; empty when it may.
QString modulePathProblem(const QString &path)
{
    if (const QString writer = foreignWriter(path); !writer.isEmpty())
        return uiText("无法打开预览：预览窗口的模块 %1 未载入：%2。请重新安装 Zabo。")
            .arg(QDir::toNativeSeparators(path), writer);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return uiText("无法打开预览：预览窗口的模块 %1 无法载入（%2）。请重新安装 Zabo。")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    if (const QString problem = moduleFileProblem(file.readAll()); !problem.isEmpty())
        return uiText("无法打开预览：预览窗口的模块 %1 %2，未载入。请重新安装 Zabo。")
            .arg(QDir::toNativeSeparators(path), problem);
    return QString();
}

PreviewModuleCreate *loadModule(const QStringList &candidates, QString &whyNot)
{
    QString path;
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile()) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        // beside the executable first: where a copy of the program keeps it
        whyNot =
            uiText("无法打开预览：找不到预览窗口的模块 %1。请把 %2 复制到程序所在的目录，或重新安装 Zabo。")
                .arg(QDir::toNativeSeparators(candidates.value(0)), QStringLiteral(ZABO_PREVIEW_MODULE_NAME));
        return nullptr;
    }
    whyNot = modulePathProblem(path);
    if (!whyNot.isEmpty())
        return nullptr;
    QLibrary library(path);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load()) {
        whyNot = uiText("无法打开预览：预览窗口的模块 %1 无法载入（%2）。请重新安装 Zabo。")
                     .arg(QDir::toNativeSeparators(path), library.errorString());
        return nullptr;
    }
    const auto version =
        reinterpret_cast<PreviewModuleVersion *>(library.resolve(ZABO_PREVIEW_MODULE_VERSION_SYMBOL));
    const auto create =
        reinterpret_cast<PreviewModuleCreate *>(library.resolve(ZABO_PREVIEW_MODULE_CREATE_SYMBOL));
    if (!version || !create || qstrcmp(version(), ZABO_VERSION) != 0) {
        whyNot = uiText("无法打开预览：预览窗口的模块 %1 不属于这个版本的 Zabo（%2）。请重新安装 Zabo。")
                     .arg(QDir::toNativeSeparators(path), QStringLiteral(ZABO_VERSION));
        return nullptr;
    }
    return create;
}

} // namespace

QStringList previewModuleCandidates(const QString &programDirectory, const QStringList &installTrees)
{
    const QDir program(programDirectory);
    QStringList candidates{program.filePath(QStringLiteral(ZABO_PREVIEW_MODULE_NAME))};
    if (liesInInstallTree(programDirectory, installTrees))
        candidates.append(QDir::cleanPath(program.filePath(QStringLiteral(ZABO_PREVIEW_MODULE_FROM_BINDIR))));
    return candidates;
}

PreviewWindowFactory previewModuleFactory(const QStringList &candidates)
{
    auto loaded = std::make_shared<LoadedModule>();
    return [candidates, loaded](const QString &formatterPath, DesktopPrompts &prompts, QWidget *parent,
                                QString &whyNot) -> PreviewWindow * {
        if (!loaded->create)
            loaded->create = loadModule(candidates, whyNot);
        return loaded->create ? loaded->create(formatterPath, prompts, parent) : nullptr;
    };
}
