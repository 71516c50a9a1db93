/*
 * Decides whether the program runs portable, with its files beside the executable, or installed,
 * with them in the user's configuration and documents directories. Paths are compared after
 * resolving links, so a directory reached through a link into an install tree still counts as
 * inside it. locateAppFiles tries the portable case first, and takes it only outside the install
 * trees when a configuration file already exists there or a probe file can be created; otherwise
 * it picks installed. setApplicationNames sets the name QStandardPaths builds its paths from, so
 * it has to run before standardUserDirectories.
 */
#include "AppLocations.h"

#include "Startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

QString withTrailingSeparator(const QString &directory)
{
    return directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/');
}

// Creating a file is the only answer that holds for root, read-only mounts and ACLs alike.
bool canCreateFileIn(const QString &directory)
{
    if (!QFileInfo(directory).isDir())
        return false;
    // QTemporaryFile makes the XXXXXX part unique and removes the probe file again when it goes
    // out of scope.
    QTemporaryFile probe(withTrailingSeparator(directory) + QStringLiteral(".zabo-probe-XXXXXX"));
    return probe.open();
}

// Both sides resolved, so that /bin on a merged-/usr system and a home reached through a link count.
QString resolvedPath(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so such a path is compared in its
    // cleaned absolute form.
    return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
}

bool liesInOneOf(const QString &directory, const QStringList &trees)
{
    const QString resolved = resolvedPath(directory);
    for (const QString &tree : trees) {
        if (tree.isEmpty())
            continue;
        const QString root = resolvedPath(tree);
        if (root == QLatin1String("/"))
            continue; // a prefix of / would make every copy an installed one
        // The trailing separator keeps a sibling such as /usrlocal from counting as lying inside
        // /usr.
        if (resolved == root || resolved.startsWith(withTrailingSeparator(root)))
            return true;
    }
    return false;
}

} // namespace

bool liesInInstallTree(const QString &programDirectory, const QStringList &trees)
{
    return liesInOneOf(programDirectory, trees);
}

void setApplicationNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("zabo"));
    // Empty organization values leave them out of the paths QStandardPaths builds, so
    // AppConfigLocation ends in the application name alone.
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setOrganizationDomain(QString());
}

QString programDisplayName()
{
    return QString::fromUtf8("Zabo 代码风格格式化工具");
}

UserDirectories standardUserDirectories()
{
    return {QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)};
}

QStringList installTrees()
{
    // The ~/.local tree follows QDir::homePath at the time of the call.
    QStringList trees{QDir::homePath() + QStringLiteral("/.local"), QStringLiteral("/usr"),
                      QStringLiteral("/opt")};
#ifdef ZABO_INSTALL_PREFIX
    trees.append(QString::fromUtf8(ZABO_INSTALL_PREFIX));
#endif
    return trees;
}

AppLocations locateAppFiles(const QString &programDirectory, const UserDirectories &user,
                            const QStringList &trees)
{
    AppLocations locations;
    const QString besideProgram = configPathIn(withTrailingSeparator(programDirectory));
    const QFileInfo config(besideProgram);
    // A directory that carries the configuration file's name does not count as an existing
    // configuration.
    if (!liesInOneOf(programDirectory, trees) &&
        ((config.exists() && !config.isDir()) || canCreateFileIn(programDirectory))) {
        locations.mode = AppLocations::Mode::Portable;
        locations.configPath = besideProgram;
        locations.outputDirectory = withTrailingSeparator(programDirectory);
        return locations;
    }
    // Installed also covers a program outside every install tree whose directory cannot be
    // written.
    locations.mode = AppLocations::Mode::Installed;
    // without a home there is nowhere to create the file; the store reports that as it always has
    if (!user.configDirectory.isEmpty())
        locations.configPath = configPathIn(withTrailingSeparator(user.configDirectory));
    // The documents directory is preferred; without it the configuration directory takes the
    // outputs, and with neither, outputDirectory stays empty.
    if (!user.documentsDirectory.isEmpty())
        locations.outputDirectory = withTrailingSeparator(user.documentsDirectory) + QStringLiteral("Zabo/");
    else if (!user.configDirectory.isEmpty())
        locations.outputDirectory = withTrailingSeparator(user.configDirectory);
    return locations;
}

bool makeConfigDirectory(const AppLocations &locations)
{
    // Only the ok field of the result is used.
    return prepareConfigDirectory(locations.configPath).ok;
}
