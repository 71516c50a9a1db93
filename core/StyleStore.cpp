/*
 * Keeps the list of named styles in memory and mirrors it in a binary configuration file that
 * other instances may rewrite at any time. serializeStyleFile and readStyleFile turn the list into
 * bytes and back, and builtInStyles and makeStyleRecord build the records. StyleStore loads the
 * file or creates it. A save or a delete locks the file through a LockedStep, rereads it, takes
 * over a list changed elsewhere, applies its one change and writes the whole file again. Messages
 * raised while a step is alive wait in m_toldWhileLocked and are shown when the last step ends,
 * and questions are asked between two locked steps, never inside one.
 */
#include "StyleStore.h"

#include "AnsiText.h"
#include "AtomicFile.h"
#include "Descriptor.h"
#include "StyleFileLock.h"
#include "UiText.h"
#include "UserPrompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Messages kept as UTF-8 and turned into QString by uiText where they are shown; each %1 and %2 is
// filled with QString::arg.
const char *const CreateFailedMessage = "配置文件创建失败，请确认程序所在目录可写！";
const char *const BuiltInRefusedMessage = "前四项为默认配置项，不可修改";
const char *const OverwriteQuestion = "与已有配置项重名，是否覆盖配置信息?";
const char *const DeleteRefusedMessage = "软件自带项，不可删除！";
const char *const DeleteQuestion = "确定要删除%1风格配置项吗？";
const char *const WriteFailedMessage = "配置文件操作失败！";
const char *const DamagedMessage =
    "配置文件已损坏，无法读取。\n原文件已另存为：%1\n已重新创建默认风格配置项。";
const char *const ListReloadedMessage = "另一个Zabo窗口修改了风格配置，风格列表已重新读取。";
const char *const LockBusyMessage = "配置文件正被另一个Zabo窗口使用，请稍后再试：%1";
const char *const LockFailedMessage = "配置文件操作失败！无法创建锁文件：%1\n%2";
const char *const NoGbkMessage =
    "配置文件操作失败！此系统的Qt无法读写GBK编码，风格名称无法读取，未做任何修改。";
const char *const UnreadableMessage = "配置文件操作失败！无法读取配置文件的当前内容，未做任何修改：%1";
const char *const StyleGoneMessage = "风格“%1”已被另一个Zabo窗口修改或删除，未删除。";

constexpr int HeaderSize = 8;
// Records are written and read as the raw bytes of StyleRecord, so the struct's layout is the
// file's layout.
constexpr int RecordSize = sizeof(StyleRecord);

struct BuiltInStyle
{
    const char *name;
    std::initializer_list<const char *> options;
};

// The order here gives the built-ins their indices 0 to 3: BuiltInCount and RecommendedStyleIndex
// depend on it, and so does the protection of built-ins by position.
const BuiltInStyle BuiltInStyleTable[] = {
    {"GNU", {"-gnu"}},
    {"K&&R", {"-kr"}},
    {"ORIG", {"-orig"}},
    {"Zabo推荐风格", {"-bap",  "-bbb",   "-bbo", "-bli0", "-br",    "-brs",  "-bs",   "-c41", "-cbi4",
                      "-cd41", "-cdb",   "-cdw", "-ce",   "-ci0",   "-cs",   "-fc1",  "-i4",  "-ip4",
                      "-l120", "-lc120", "-lp",  "-nbc",  "-nbfda", "-ncdb", "-npsl", "-nut", "-pcs",
                      "-saf",  "-sai",   "-saw", "-sbi4", "-sc",    "-sob",  "-ss",   "-T",   "-ts4"}},
};

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Two records hold the same style when their names and their selected rows agree; bytes after a
// name's NUL and the value of a non-zero flag carry no meaning.
bool sameStyle(const StyleRecord &a, const StyleRecord &b)
{
    // strncmp stops at the first NUL, so garbage after a name's terminator does not make two
    // records differ.
    if (std::strncmp(a.Name, b.Name, StyleRecord::NameSize) != 0)
        return false;
    for (int row = 0; row < OptionCount; ++row) {
        // Compared as booleans: a flag of 1 and a flag of 7 select the same row.
        if ((a.Flags[row] != 0) != (b.Flags[row] != 0))
            return false;
    }
    return true;
}

bool sameStyles(const QVector<StyleRecord> &a, const QVector<StyleRecord> &b)
{
    // The four-iterator form also returns false when the lengths differ.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), sameStyle);
}

// The configuration file as it is now. Opened without blocking and read only when it is a regular file,
// so a pipe or a device put in its place is refused at once instead of stalling the window.
struct CurrentFile
{
    enum class State { Missing, Unreadable, Read };
    // The default is Unreadable, so every early return below that does not set a state refuses the
    // file.
    State state = State::Unreadable;
    StyleFileContent content;
};

CurrentFile readCurrentFile(const QString &path)
{
    CurrentFile current;
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        // Only a missing file counts as Missing; any other open error, such as EACCES, leaves it
        // Unreadable.
        if (errno == ENOENT)
            current.state = CurrentFile::State::Missing;
        return current;
    }
    struct stat status;
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return current;
    QFile file;
    // release() hands the descriptor to QFile, which closes it through AutoCloseHandle.
    if (!file.open(fd.release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return current;
    current.content = readStyleFile(file);
    current.state = CurrentFile::State::Read;
    return current;
}

} // namespace

QByteArray serializeStyleFile(const QVector<StyleRecord> &records, qint32 selectedIndex)
{
    QByteArray bytes(HeaderSize, '\0');
    // The header holds the count and then the selection, both little-endian qint32, whatever the
    // host's byte order is.
    qToLittleEndian<qint32>(static_cast<qint32>(records.size()), bytes.data());
    qToLittleEndian<qint32>(selectedIndex, bytes.data() + 4);
    bytes.reserve(HeaderSize + RecordSize * records.size());
    for (const StyleRecord &record : records)
        bytes.append(reinterpret_cast<const char *>(&record), RecordSize);
    return bytes;
}

StyleFileContent readStyleFile(QIODevice &device)
{
    StyleFileContent content;
    const QByteArray header = device.read(HeaderSize);
    // Nothing at all is Empty, the default state; from here on an early return is Damaged.
    if (header.isEmpty())
        return content;
    content.state = StyleFileContent::State::Damaged;
    if (header.size() < HeaderSize)
        return content;

    const qint32 count = qFromLittleEndian<qint32>(header.constData());
    const qint32 selected = qFromLittleEndian<qint32>(header.constData() + 4);
    // A count of 0 is Empty even if bytes follow it, so the caller recreates the built-ins rather
    // than keeping a copy aside.
    if (count == 0) {
        content.state = StyleFileContent::State::Empty;
        return content;
    }
    // The upper bound keeps RecordSize * count from asking for an absurd read on a corrupt header.
    if (count < 0 || count > StyleStore::MaxStyleCount)
        return content;

    const QByteArray body = device.read(qint64(RecordSize) * count);
    if (body.size() != qint64(RecordSize) * count)
        return content;

    content.records.resize(count);
    std::memcpy(content.records.data(), body.constData(), body.size());
    for (StyleRecord &record : content.records) {
        // A name that fills all NameSize bytes without a NUL is cut at MaxNameBytes, so
        // styleNameOf always finds an end.
        if (!std::memchr(record.Name, '\0', StyleRecord::NameSize))
            record.Name[StyleRecord::MaxNameBytes] = '\0';
    }
    // Example: with 5 records, a stored selection of 9 becomes 4 and one of -3 becomes 0.
    content.selectedIndex = std::clamp<qint32>(selected, 0, count - 1);
    content.state = StyleFileContent::State::Sound;
    return content;
}

StyleRecord makeStyleRecord(const QString &name, const StyleFlags &flags)
{
    StyleRecord record;
    // The whole record is zeroed first, so the bytes after the name are zero and records of the
    // same style compare alike byte for byte.
    std::memset(&record, 0, sizeof record);
    // truncateAnsi keeps the name within MaxNameBytes, which leaves room for the NUL that memset
    // already put in place.
    const QByteArray ansiName = truncateAnsi(toAnsi(name), StyleRecord::MaxNameBytes);
    std::memcpy(record.Name, ansiName.constData(), ansiName.size());
    for (int row = 0; row < OptionCount; ++row)
        record.Flags[row] = flags[row] ? 1 : 0;
    return record;
}

QVector<StyleRecord> builtInStyles()
{
    QVector<StyleRecord> records;
    for (const BuiltInStyle &style : BuiltInStyleTable) {
        StyleFlags flags{};
        for (const char *option : style.options)
            flags[catalogueRowOf(option)] = 1;
        records.append(makeStyleRecord(uiText(style.name), flags));
    }
    return records;
}

StyleRecord recommendedStyle()
{
    // Builds all four built-ins and returns only the one at RecommendedStyleIndex.
    return builtInStyles().at(RecommendedStyleIndex);
}

// Holds the style file's lock for one read-modify-write; what was told meanwhile is shown once released.
class StyleStore::LockedStep
{
public:
    explicit LockedStep(StyleStore &store)
        : m_store(store)
        , m_lock(store.m_configPath)
    {
        // The counter lets tell know whether any step is alive; the lock itself is taken later, by
        // the caller through lock().
        ++m_store.m_lockingSteps;
    }
    ~LockedStep()
    {
        // The lock is released before the queued messages are shown, so none of them waits on the
        // lock.
        m_lock.unlock();
        if (--m_store.m_lockingSteps > 0)
            return;
        // exchange empties the queue before showing it, so a step that begins afterwards starts
        // with nothing queued.
        const QStringList told = std::exchange(m_store.m_toldWhileLocked, {});
        for (const QString &text : told)
            m_store.m_prompts.ShowMessage(text);
    }
    LockedStep(const LockedStep &) = delete;
    LockedStep &operator=(const LockedStep &) = delete;

    StyleFileLock &lock() { return m_lock; }

private:
    StyleStore &m_store;
    StyleFileLock m_lock;
};

void StyleStore::tell(const QString &text)
{
    if (m_lockingSteps > 0)
        m_toldWhileLocked.append(text);
    else
        m_prompts.ShowMessage(text);
}

StyleStore::StyleStore(const QString &configPath, UserPrompts &prompts)
    : m_configPath(configPath)
    , m_prompts(prompts)
    , m_createFailedMessage(uiText(CreateFailedMessage))
{}

bool StyleStore::LoadStyleFile()
{
    m_records.clear();
    m_onDisk.clear();
    m_selectedIndex = 0;

    // Without a GBK codec the names cannot be read or written, so nothing is loaded or created.
    if (!ansiTextAvailable()) {
        tell(uiText(NoGbkMessage));
        return false;
    }
    LockedStep step(*this);
    // without a lock file (no directory yet, a full disk) the steps below fail or succeed as they would
    if (step.lock().lock() == StyleFileLock::Result::Busy) {
        tell(uiText(LockBusyMessage).arg(shownPath(m_configPath)));
        return false;
    }
    return loadLocked();
}

bool StyleStore::loadLocked()
{
    QString preservedCopy;
    const CurrentFile current = readCurrentFile(m_configPath);
    // An Unreadable file is refused: a pipe, a device or a file without read permission is never
    // replaced by the built-ins.
    if (current.state == CurrentFile::State::Unreadable) {
        // never replace what we could not read: it may hold the user's styles, or be no file at all
        tell(m_createFailedMessage);
        return false;
    }
    if (current.state == CurrentFile::State::Read) {
        switch (current.content.state) {
        case StyleFileContent::State::Sound:
            m_records = current.content.records;
            m_onDisk = m_records;
            m_selectedIndex = current.content.selectedIndex;
            return true;
        case StyleFileContent::State::Damaged:
            // The damaged file is copied aside before createBuiltInFile replaces it; without a
            // copy nothing is replaced.
            preservedCopy = preserveDamagedFile();
            if (preservedCopy.isEmpty()) {
                tell(m_createFailedMessage);
                return false;
            }
            break;
        // Empty, like Missing, falls through to a new file with the built-in styles.
        case StyleFileContent::State::Empty:
            break;
        }
    }

    if (!createBuiltInFile()) {
        m_records.clear();
        tell(m_createFailedMessage);
        return false;
    }
    if (!preservedCopy.isEmpty())
        tell(uiText(DamagedMessage).arg(preservedCopy));
    return true;
}

bool StyleStore::createBuiltInFile()
{
    m_records = builtInStyles();
    m_selectedIndex = RecommendedStyleIndex;
    // m_onDisk is updated only when the write succeeds, so the next sync does not take a failed
    // write for the file's contents.
    if (!writeFileAtomically(m_configPath, serializeStyleFile(m_records, m_selectedIndex)))
        return false;
    m_onDisk = m_records;
    return true;
}

QString StyleStore::preserveDamagedFile()
{
    // Takes the first free name out of path.damaged, path.damaged1 … path.damaged999; a failed
    // copy ends the search at once instead of trying the next name.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString copyPath =
            m_configPath + QStringLiteral(".damaged") + (attempt ? QString::number(attempt) : QString());
        if (QFileInfo::exists(copyPath))
            continue;
        return QFile::copy(m_configPath, copyPath) ? copyPath : QString();
    }
    return {};
}

StyleStore::SaveOutcome StyleStore::SaveStyleAs(const QString &name, const StyleFlags &flags)
{
    m_listReloaded = false;
    // The first sync releases its lock before any question, so the names checked below are those
    // in the file at that moment.
    if (!syncWithFile())
        return SaveOutcome::Failed;
    bool overwriteConfirmed = false;
    for (int index = 0; index < StyleCount(); ++index) {
        if (styleName(index) != name)
            continue;
        // Built-ins come first in the loop, so a name a built-in holds is refused before any
        // question is asked.
        if (index < BuiltInCount) {
            tell(uiText(BuiltInRefusedMessage));
            return SaveOutcome::Refused;
        }
        if (!m_prompts.askWarningYesNo(uiText(OverwriteQuestion)))
            return SaveOutcome::Declined;
        overwriteConfirmed = true;
    }

    LockedStep step(*this);
    // Second locked step: the list is reread because another instance may have written the file
    // while the question was open.
    if (!lockAndSync(step.lock()))
        return SaveOutcome::Failed;
    // Looked up again: the list may have changed while the question was open. A name that another
    // instance has just taken is saved beside that style rather than over it, unasked.
    const int target = overwriteConfirmed ? lastUserStyleNamed(name) : -1;
    const StyleRecord record = makeStyleRecord(name, flags);
    SaveOutcome outcome;
    if (target < 0) {
        m_selectedIndex = StyleCount();
        m_records.append(record);
        outcome = SaveOutcome::Added;
    } else {
        m_selectedIndex = target;
        m_records[target] = record;
        outcome = SaveOutcome::Overwritten;
    }
    // The outcome is returned even when the write fails; WriteStyleFile has told the user, and
    // memory keeps the change.
    WriteStyleFile();
    return outcome;
}

StyleStore::DeleteOutcome StyleStore::DeleteStyle(int listIndex)
{
    m_listReloaded = false;
    if (listIndex < BuiltInCount || listIndex >= StyleCount()) {
        tell(uiText(DeleteRefusedMessage));
        return DeleteOutcome::Refused;
    }
    // The record is copied before the sync, because takeOver may replace m_records and move the
    // chosen style.
    const StyleRecord chosen = m_records.at(listIndex);
    const QString name = styleName(listIndex);
    if (!syncWithFile())
        return DeleteOutcome::Failed;
    // A style already gone skips the question; the locked step below then reports it as gone.
    if (indexOfStyle(chosen, listIndex) >= 0 && !m_prompts.askWarningYesNo(uiText(DeleteQuestion).arg(name)))
        return DeleteOutcome::Declined;

    LockedStep step(*this);
    if (!lockAndSync(step.lock()))
        return DeleteOutcome::Failed;
    // what the person chose, wherever it is now; a style changed or deleted elsewhere stays as it is
    const int index = indexOfStyle(chosen, listIndex);
    if (index < 0) {
        tell(uiText(StyleGoneMessage).arg(name));
        return DeleteOutcome::Failed;
    }
    m_records.remove(index);
    // Example: with the selection at 6, it becomes 5 whichever style was deleted; the clamp keeps
    // it inside the shorter list.
    m_selectedIndex = std::clamp<qint32>(m_selectedIndex - 1, 0, StyleCount() - 1);
    WriteStyleFile();
    return DeleteOutcome::Deleted;
}

bool StyleStore::WriteStyleFile()
{
    // a file that vanished while we ran is reported, not silently recreated
    const bool written = QFileInfo(m_configPath).isFile() &&
                         writeFileAtomically(m_configPath, serializeStyleFile(m_records, m_selectedIndex),
                                             InPlaceFallback::WhenDirectoryIsReadOnly);
    if (written)
        m_onDisk = m_records;
    else
        tell(uiText(WriteFailedMessage));
    return written;
}

bool StyleStore::syncWithFile()
{
    LockedStep step(*this);
    // The step ends on return, which releases the lock and shows any queued messages.
    return lockAndSync(step.lock());
}

bool StyleStore::lockAndSync(StyleFileLock &lock)
{
    switch (lock.lock()) {
    case StyleFileLock::Result::Locked:
        break;
    case StyleFileLock::Result::Busy:
        tell(uiText(LockBusyMessage).arg(shownPath(m_configPath)));
        return false;
    case StyleFileLock::Result::Failed:
        tell(uiText(LockFailedMessage).arg(shownPath(lock.lockFilePath()), lock.errorText()));
        return false;
    }
    const CurrentFile current = readCurrentFile(m_configPath);
    // a vanished file is left to the write, which reports it
    if (current.state == CurrentFile::State::Missing)
        return true;
    // An Empty or Damaged file is also refused here: a save or a delete never builds on a file it
    // cannot read whole.
    if (current.state == CurrentFile::State::Unreadable ||
        current.content.state != StyleFileContent::State::Sound) {
        tell(uiText(UnreadableMessage).arg(shownPath(m_configPath)));
        return false;
    }
    // Compared with m_onDisk, not m_records: after a failed write, m_records holds an unsaved
    // change that a file still equal to m_onDisk must not undo.
    if (!sameStyles(current.content.records, m_onDisk))
        takeOver(current.content);
    return true;
}

// The selection follows the style it was on, wherever that is now.
void StyleStore::takeOver(const StyleFileContent &content)
{
    // The selected record is copied before m_records is replaced, so it can be looked for in the
    // new list.
    const bool hadSelection = m_selectedIndex >= 0 && m_selectedIndex < StyleCount();
    const StyleRecord selected = hadSelection ? m_records.at(m_selectedIndex) : StyleRecord{};
    const int previousIndex = m_selectedIndex;
    m_records = content.records;
    m_onDisk = content.records;
    const int found = hadSelection ? indexOfStyle(selected, previousIndex) : -1;
    // Falls back to the file's own selection when the style is gone or nothing was selected.
    m_selectedIndex = found >= 0 ? found : content.selectedIndex;
    // Told once per save or delete: the flag is cleared only when they start, so their two syncs
    // give one message.
    if (!m_listReloaded) {
        m_listReloaded = true;
        tell(uiText(ListReloadedMessage));
    }
}

int StyleStore::indexOfStyle(const StyleRecord &style, int preferredIndex) const
{
    // The preferred index is checked first, so a built-in is found only there; the search below
    // starts after the built-ins. Example: a style moved from 6 to 5 is found by the loop.
    if (preferredIndex >= 0 && preferredIndex < StyleCount() &&
        sameStyle(m_records.at(preferredIndex), style))
        return preferredIndex;
    for (int index = BuiltInCount; index < StyleCount(); ++index) {
        if (sameStyle(m_records.at(index), style))
            return index;
    }
    return -1;
}

int StyleStore::lastUserStyleNamed(const QString &name) const
{
    // Searched from the end and stopping before the built-ins, so of two user styles with the same
    // name the later one is returned.
    for (int index = StyleCount() - 1; index >= BuiltInCount; --index) {
        if (styleName(index) == name)
            return index;
    }
    return -1;
}

void StyleStore::setSelectedIndex(int index)
{
    // Indices outside the list are ignored and the selection stays as it was.
    if (index >= 0 && index < StyleCount())
        m_selectedIndex = index;
}

QString StyleStore::styleName(int index) const
{
    return styleNameOf(m_records.at(index));
}

StyleFlags StyleStore::styleFlags(int index) const
{
    StyleFlags flags;
    std::copy(std::begin(m_records.at(index).Flags), std::end(m_records.at(index).Flags), flags.begin());
    return flags;
}

QStringList StyleStore::styleNames() const
{
    QStringList names;
    for (int index = 0; index < StyleCount(); ++index)
        names.append(styleName(index));
    return names;
}
