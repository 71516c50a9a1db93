// The pictures in docs/screenshots are what tools/screenshots.sh draws with this build: drawn again the
// same way, every one has the committed one's size and shows what it shows, and none is committed that
// the tool no longer draws. After a change to a window, run tools/screenshots.sh and commit the pictures.
//
// Two machines set up alike may still lay a window out a pixel or two apart (a splitter's share, a
// scroll bar's place): a pixel counts as shown when a pixel of nearly its colour lies within two pixels
// of its place in the other picture. A changed text, colour, icon or widget moves far more than the
// share of pixels allowed below.
#include "TestFiles.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void committedPicturesAreCurrent();

private:
    static qsizetype unmatchedPixels(const QImage &picture, const QImage &other);
    // A fontconfig file that sees only the fonts the install script installs, as tools/screenshots.sh
    // gives the tool: a machine's other fonts would draw other glyphs.
    QString pinnedFonts();
    // Runs the tool as the script does; the pictures go to output.
    bool draw(const QSize &screen, const QByteArray &scale, const QString &output, const QStringList &mode);

    QTemporaryDir m_scratch;
    QString m_fontConfig;
};

bool TestScreenshots::draw(const QSize &screen, const QByteArray &scale, const QString &output,
                           const QStringList &mode)
{
    const QString config =
        m_scratch.filePath(QStringLiteral("%1x%2.json").arg(screen.width()).arg(screen.height()));
    const QByteArray json =
        QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, )"
                       R"("height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}], )"
                       R"("windowFrameMargins": false})"
                       "\n")
            .arg(screen.width())
            .arg(screen.height())
            .toUtf8();
    if (!writeAll(config, json))
        return false;
    const QString program = m_scratch.filePath(QStringLiteral("program-") + mode.join(QString()));
    QDir().mkpath(program);
    QDir().mkpath(m_scratch.filePath(QStringLiteral("home")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
    environment.insert(QStringLiteral("HOME"), m_scratch.filePath(QStringLiteral("home")));
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.insert(QStringLiteral("FONTCONFIG_FILE"), m_fontConfig);
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStringLiteral(ZABO_SCREENSHOTS_PATH), QStringList{program, output} + mode);
    return tool.waitForFinished(300000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QString TestScreenshots::pinnedFonts()
{
    const QString fonts = m_scratch.filePath(QStringLiteral("fonts"));
    QDir().mkpath(fonts);
    QProcess dpkg;
    dpkg.start(QStringLiteral("dpkg"),
               {QStringLiteral("-L"), QStringLiteral("fonts-dejavu-core"), QStringLiteral("fonts-noto-cjk")});
    if (!dpkg.waitForFinished(60000) || dpkg.exitCode() != 0)
        return QString();
    for (const QByteArray &line : dpkg.readAllStandardOutput().split('\n')) {
        const QString file = QString::fromLocal8Bit(line);
        if (file.endsWith(QLatin1String(".ttf")) || file.endsWith(QLatin1String(".ttc")))
            QFile::link(file, fonts + QLatin1Char('/') + QFileInfo(file).fileName());
    }
    const QString config = m_scratch.filePath(QStringLiteral("fonts.conf"));
    const QByteArray text =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
        "<dir>" +
        QFile::encodeName(fonts) + "</dir>\n<cachedir>" +
        QFile::encodeName(m_scratch.filePath(QStringLiteral("fontcache"))) +
        "</cachedir>\n<include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n";
    return writeAll(config, text) ? config : QString();
}

// Pixels of picture with no pixel of nearly their colour within two pixels of their place in other.
qsizetype TestScreenshots::unmatchedPixels(const QImage &picture, const QImage &other)
{
    constexpr int Reach = 2;
    constexpr int Tolerance = 48; // the sum of the three channels' differences
    const QImage a = picture.convertToFormat(QImage::Format_RGB32);
    const QImage b = other.convertToFormat(QImage::Format_RGB32);
    qsizetype unmatched = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            bool matched = false;
            for (int dy = -Reach; dy <= Reach && !matched; ++dy) {
                const int by = y + dy;
                if (by < 0 || by >= b.height())
                    continue;
                const auto *otherRow = reinterpret_cast<const QRgb *>(b.constScanLine(by));
                for (int dx = -Reach; dx <= Reach && !matched; ++dx) {
                    const int bx = x + dx;
                    if (bx < 0 || bx >= b.width())
                        continue;
                    const QRgb p = row[x];
                    const QRgb q = otherRow[bx];
                    matched = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                                  std::abs(qBlue(p) - qBlue(q)) <=
                              Tolerance;
                }
            }
            unmatched += matched ? 0 : 1;
        }
    }
    return unmatched;
}

void TestScreenshots::committedPicturesAreCurrent()
{
    QVERIFY(m_scratch.isValid());
    m_fontConfig = pinnedFonts();
    QVERIFY2(!m_fontConfig.isEmpty(),
             "fonts-dejavu-core and fonts-noto-cjk are needed: tools/install-deps.sh");
    const QString output = m_scratch.filePath(QStringLiteral("pictures"));
    QVERIFY(QDir().mkpath(output));
    QVERIFY(draw({1280, 800}, "1", output, {}));
    QVERIFY(draw({1366, 768}, "1.5", output, {QStringLiteral("screen")}));

    const QDir committed(QStringLiteral(ZABO_SCREENSHOTS_DIR));
    const QStringList drawn = QDir(output).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    QCOMPARE(committed.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name), drawn);
    for (const QString &name : drawn) {
        const QImage before(committed.filePath(name));
        const QImage now(QDir(output).filePath(name));
        QVERIFY2(
            !before.isNull() && before.size() == now.size(),
            qPrintable(name + QStringLiteral(" has another size than what tools/screenshots.sh draws now")));
        // one in a thousand: a word of a caption changed is several times that
        const qsizetype allowed = qsizetype(now.width()) * now.height() / 1000;
        const qsizetype unmatched = std::max(unmatchedPixels(before, now), unmatchedPixels(now, before));
        QVERIFY2(unmatched <= allowed,
                 qPrintable(name + QStringLiteral(" differs from what tools/screenshots.sh "
                                                  "draws now in %1 pixels (at most %2)")
                                       .arg(unmatched)
                                       .arg(allowed)));
    }
}

QTEST_GUILESS_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
