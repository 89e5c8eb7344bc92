// Tpatern: text files in and out, Persian letters, Base64, file size and shortcut files.
#include "foundation/upatern.h"

#include "dormant_services/file_mask.h"
#include "foundation/core/errors.h"
#include "foundation/core/text_decode.h"
#include "foundation/core/text_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
const QString kCRLF = u"\r\n"_s;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw RuntimeError(u"Cannot create file \"%1\". %2"_s.arg(QDir::toNativeSeparators(path), out.errorString()));
}

QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw RuntimeError(u"Cannot open file \"%1\". %2"_s.arg(QDir::toNativeSeparators(path), f.errorString()));
    return text_decode::decode(f.readAll());
}

// The lines of a text, as a text list splits them: at CR LF, LF or CR; a final line break
// ends the last line instead of starting an empty one.
QStringList linesOf(const QString& text)
{
    static const QRegularExpression breaks(u"\r\n|\r|\n"_s);
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString joinLines(const QStringList& lines)
{
    QString s;
    for (const QString& l : lines)
        s += l + kCRLF;
    return s;
}
} // namespace

void Tpatern::text_to_file(const QString& atext, const QString& afile)
{
    writeFile(afile, QString(atext + kCRLF).toUtf8());
}

void Tpatern::texttofile(const QString& vorod, const QString& af)
{
    writeFile(af, joinLines(linesOf(vorod)).toUtf8());
}

QString Tpatern::filetotext(const QString& af)
{
    return text::trim(joinLines(linesOf(readText(af))));
}

QString Tpatern::utf8_str(const QString& aval)
{
    QString s = aval;
    s.replace(u'\u064A', u'\u06CC');
    s.replace(u'\u0643', u'\u06A9');
    return s;
}

void Tpatern::utf8_file(const QString& af)
{
    const QString s = utf8_str(joinLines(linesOf(readText(af))));
    writeFile(af, QByteArray("\xEF\xBB\xBF") + s.toUtf8());
}

QString Tpatern::encode_64(const QString& a_in)
{
    const QString b64 = QString::fromLatin1(a_in.toUtf8().toBase64());
    QStringList lines;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        lines << b64.mid(i, 76);
    return lines.join(kCRLF);
}

QString Tpatern::decode_64(const QString& a_in)
{
    // Line breaks and other characters outside the alphabet are skipped.
    return QString::fromUtf8(QByteArray::fromBase64(a_in.toLatin1()));
}

double Tpatern::FileSize(const QString& FileName)
{
    const QFileInfoList found = file_mask::matchingFiles(FileName);
    if (found.isEmpty())
        return -1;
    return std::round(double(found.first().size()) / 1024.0 * 10000.0) / 10000.0;
}

QString Tpatern::google_drive_text(const QString& af)
{
    static const QStringList kinds{u".gdoc"_s, u".gdraw"_s, u".gsheet"_s, u".gslides"_s};
    const QString name = QFileInfo(af).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || !kinds.contains(name.mid(dot)))
        return {};
    const QString t = filetotext(af);
    QList<qsizetype> quotes;
    for (qsizetype i = t.indexOf(u'"'); i >= 0 && quotes.size() < 4; i = t.indexOf(u'"', i + 1))
        quotes << i;
    // A shortcut without an address of its own gives no address.
    if (quotes.size() < 4)
        return {};
    return t.mid(quotes[2] + 1, quotes[3] - quotes[2] - 1);
}
