/*
 * Builds an anchored, case-insensitive regular expression from the mask's name part, escaping
 * everything except * and ?, then lists the files of the mask's folder, sorted by name, whose
 * names match.
 */
#include "dormant_services/file_mask.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace file_mask {

QFileInfoList matchingFiles(const QString& mask)
{
    const QFileInfo fi(mask);
    // Brackets and every other character stand for themselves: "inv[1].txt" is that file.
    QString pattern;
    // Example: "inv?.TXT" becomes the pattern inv.\.TXT, which matches "inv7.txt" but not
    // "inv10.txt".
    for (const QChar c : fi.fileName()) {
        if (c == u'*')
            pattern += QStringLiteral(".*");
        else if (c == u'?')
            pattern += u'.';
        else
            pattern += QRegularExpression::escape(QString(c));
    }
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QFileInfoList found;
    // A mask with no name part, such as a folder path ending in a separator, matches nothing.
    if (fi.fileName().isEmpty())
        return found;
    const QFileInfoList all = QDir(fi.absolutePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& f : all)
        if (re.match(f.fileName()).hasMatch())
            found << f;
    return found;
}

} // namespace file_mask
