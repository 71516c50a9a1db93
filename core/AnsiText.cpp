/*
 * Converts between QString and code page 936 bytes with a Qt encoder or decoder made for each
 * call, reads stored style names in that encoding, and cuts such bytes to a length.
 * ansiTextAvailable checks that Qt can build both converters.
 */
#include "AnsiText.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
constexpr const char *CodePageName = "windows-936";
}

QByteArray toAnsi(const QString &text)
{
    QStringEncoder encoder(CodePageName);
    return encoder.encode(text);
}

QString fromAnsi(const QByteArray &bytes)
{
    QStringDecoder decoder(CodePageName);
    return decoder.decode(bytes);
}

bool ansiTextAvailable()
{
    return QStringEncoder(CodePageName).isValid() && QStringDecoder(CodePageName).isValid();
}

QString styleNameOf(const StyleRecord &record)
{
    // The name ends at its first NUL, or after NameSize bytes when none is there.
    return fromAnsi(QByteArray(record.Name, int(qstrnlen(record.Name, StyleRecord::NameSize))));
}

QByteArray truncateAnsi(const QByteArray &bytes, int maxBytes)
{
    if (bytes.size() <= maxBytes)
        return bytes;
    int end = 0;
    while (end < bytes.size()) {
        const int width = static_cast<quint8>(bytes[end]) >= 0x81 ? 2 : 1; // GBK lead bytes are 0x81..0xFE
        // A character that would cross maxBytes is dropped whole: with maxBytes 2, "a" followed by
        // a two-byte character keeps only "a".
        if (end + width > maxBytes)
            break;
        end += width;
    }
    return bytes.left(end);
}
