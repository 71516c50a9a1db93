/*
 * Tests detection, naming and decoding of source bytes, and the classification of line endings.
 * Each encoding row gives the bytes, the expected SourceEncoding, its display name through uiText,
 * and the start of the decoded text. The decoded text must also contain no replacement character
 * and the same number of newlines as the bytes. The line-ending rows cover none, LF, CRLF, CRLF
 * with an unterminated last line, and a mix.
 */
#include "LineEnds.h"
#include "SourceEncoding.h"
#include "TestFiles.h"
#include "UiText.h"

#include <QTest>

class TestSourceEncoding : public QObject
{
    Q_OBJECT

private slots:
    void detectsAndDecodes_data();
    void detectsAndDecodes();
    void lineEnds_data();
    void lineEnds();
};

namespace {} // namespace

void TestSourceEncoding::detectsAndDecodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<SourceEncoding>("encoding");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shownStart");

    // The fixture's directory comes from ZABO_TEST_DATA, so this test needs that variable set.
    const QByteArray gbk =
        readAll(qEnvironmentVariable("ZABO_TEST_DATA") + QStringLiteral("/gbk_comments.c"));
    QTest::newRow("ASCII") << QByteArray("int x;\n") << SourceEncoding::Utf8 << uiText("UTF-8")
                           << uiText("int x;\n");
    // Empty bytes count as UTF-8 and decode to an empty string, which startsWith accepts.
    QTest::newRow("empty") << QByteArray() << SourceEncoding::Utf8 << uiText("UTF-8") << QString();
    QTest::newRow("UTF-8") << QByteArray("/* \xe4\xb8\xad\xe6\x96\x87 */\n") << SourceEncoding::Utf8
                           << uiText("UTF-8") << uiText("/* 中文 */\n");
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xef\xbb\xbfint x; /* \xc3\xa9 */\n")
                                    << SourceEncoding::Utf8Bom << uiText("UTF-8 (BOM)")
                                    << uiText("int x; /* é */\n");
    QTest::newRow("GBK fixture")
        << gbk << SourceEncoding::Gb18030 << uiText("GB18030")
        << uiText("/* 链表操作：插入与查找 */\n#include <stdio.h>\n\nstruct node {int key;"
                  "struct node *next;};  /* 节点 */\n");
    // The bytes 0xfc and 0xdf must still be reported as Latin-1, decoding to ü and ß.
    QTest::newRow("Latin-1, letters that pair up as GBK")
        << QByteArray("/* M\xfcller, Stra\xdf"
                      "e */\n")
        << SourceEncoding::Latin1 << uiText("Latin-1") << uiText("/* Müller, Straße */\n");
    // A trailing lone 0xc3 makes the bytes invalid UTF-8, so they decode as Latin-1 and 0xc3 shows
    // as Ã rather than as a replacement character.
    QTest::newRow("UTF-8 cut inside its last character")
        << QByteArray("int x; /* caf\xc3") << SourceEncoding::Latin1 << uiText("Latin-1")
        << uiText("int x; /* caf\u00c3");
    // 0xe9 followed by a quote is expected as Latin-1, giving é.
    QTest::newRow("Latin-1, invalid as GBK")
        << QByteArray("char *s = \"caf\xe9\";\n") << SourceEncoding::Latin1 << uiText("Latin-1")
        << uiText("char *s = \"café\";\n");
}

void TestSourceEncoding::detectsAndDecodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(SourceEncoding, encoding);
    QFETCH(QString, name);
    QFETCH(QString, shownStart);
    QCOMPARE(detectSourceEncoding(bytes), encoding);
    QCOMPARE(sourceEncodingName(encoding), name);
    const QString shown = decodeSource(bytes, encoding);
    // Only the opening is compared, so a fixture row need not spell out the whole file.
    QVERIFY2(shown.startsWith(shownStart), qPrintable(shown));
    QVERIFY(!shown.contains(QChar::ReplacementCharacter));
    // the screen has as many lines as the bytes: markers and line numbers stay where they belong
    QCOMPARE(shown.count(QLatin1Char('\n')), bytes.count('\n'));
}

void TestSourceEncoding::lineEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<LineEnds>("ends");
    QTest::newRow("none") << QByteArray("int x;") << LineEnds::None;
    QTest::newRow("LF") << QByteArray("a\nb\n") << LineEnds::Lf;
    QTest::newRow("CRLF") << QByteArray("a\r\nb\r\n") << LineEnds::CrLf;
    // A missing ending on the last line does not make one CRLF count as mixed.
    QTest::newRow("CRLF, last line without") << QByteArray("a\r\nb") << LineEnds::CrLf;
    // One CRLF and one bare LF.
    QTest::newRow("both") << QByteArray("a\r\nb\n") << LineEnds::Mixed;
}

void TestSourceEncoding::lineEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(LineEnds, ends);
    QCOMPARE(lineEndsOf(bytes), ends);
}

QTEST_GUILESS_MAIN(TestSourceEncoding)
#include "tst_sourceencoding.moc"
