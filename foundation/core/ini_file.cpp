/*
 * Keeps an ini file as ordered lists of sections and key/value entries, matched without regard to
 * case by linear search. fromText parses text into that structure and toText writes it back, with
 * escaped and unescaped carrying backslashes, line breaks and tabs through a value. load and save
 * wrap these two in UTF-8 file reading, with a leading byte-order mark dropped, and a QSaveFile
 * write. Sections are added only through findOrAdd, so a name appears once whatever its case.
 */
#include "foundation/core/ini_file.h"

#include <QFile>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

// A backslash is doubled, so unescaped reads back exactly this text: a literal backslash followed
// by n is written as three characters and never turns into a line break.
QString escaped(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (QChar c : v) {
        switch (c.unicode()) {
        case '\\': out += u"\\\\"_s; break;
        case '\n': out += u"\\n"_s; break;
        case '\r': out += u"\\r"_s; break;
        case '\t': out += u"\\t"_s; break;
        default: out += c;
        }
    }
    return out;
}

QString unescaped(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v.at(i);
        // A lone backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == v.size()) {
            out += c;
            continue;
        }
        const QChar n = v.at(++i);
        switch (n.unicode()) {
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        default: out += n; // "\\" and any other escaped letter stand for themselves
        }
    }
    return out;
}

} // namespace

const IniFile::Section* IniFile::find(const QString& section) const
{
    for (const Section& s : sections_)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

IniFile::Section& IniFile::findOrAdd(const QString& section)
{
    for (Section& s : sections_)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return s;
    // The section keeps the spelling it was first added with; names in another case reach it
    // later.
    sections_.append(Section{section, {}});
    // The reference points into sections_ and holds only until that list next grows.
    return sections_.last();
}

QString IniFile::value(const QString& section, const QString& key, const QString& fallback) const
{
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    return fallback;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    Section& s = findOrAdd(section);
    // The first matching key is updated in place; a new key goes to the end of its section.
    for (Entry& e : s.entries) {
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = value;
            return;
        }
    }
    s.entries.append(Entry{key, value});
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

bool IniFile::hasSection(const QString& section) const
{
    return find(section) != nullptr;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Section& s : sections_)
        out << s.name;
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            out << e.key;
    return out;
}

void IniFile::removeSection(const QString& section)
{
    for (qsizetype i = 0; i < sections_.size(); ++i) {
        if (sections_[i].name.compare(section, Qt::CaseInsensitive) == 0) {
            // Only the first match is removed; findOrAdd keeps names unique, so it is the only
            // one.
            sections_.removeAt(i);
            return;
        }
    }
}

IniFile IniFile::fromText(const QString& text)
{
    IniFile ini;
    Section* current = nullptr;
    // Splits on LF and drops a CR before it, so both LF and CRLF files read the same.
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString t = line.trimmed();
        // A ";" or "#" starts a comment only at the start of a line after spaces; inside a value
        // it stays part of the value.
        if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#'))
            continue;
        if (t.startsWith(u'[') && t.endsWith(u']')) {
            // The pointer holds while only this section's entries change; the next header
            // reassigns it whenever findOrAdd may have grown the list.
            current = &ini.findOrAdd(t.mid(1, t.size() - 2).trimmed());
            continue;
        }
        // Splits at the first "=", so a value may contain "=". The key is trimmed but the value is
        // not, so its spaces survive. Lines before any section header are skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || !current)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = unescaped(line.mid(eq + 1));
        // A key repeated in one section takes the last value, in the place of the first.
        bool replaced = false;
        for (Entry& e : current->entries) {
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                e.value = value;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            current->entries.append(Entry{key, value});
    }
    return ini;
}

QString IniFile::toText() const
{
    QString out;
    for (const Section& s : sections_) {
        out += u'[' + s.name + u"]\n"_s;
        for (const Entry& e : s.entries)
            out += e.key + u'=' + escaped(e.value) + u'\n';
        out += u'\n';
    }
    return out;
}

bool IniFile::load(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = u"Cannot open file \"%1\". %2"_s.arg(path, f.errorString());
        return false;
    }
    QByteArray bytes = f.readAll();
    // Drops a UTF-8 byte-order mark.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    *this = fromText(QString::fromUtf8(bytes));
    return true;
}

bool IniFile::save(const QString& path, QString* error) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = u"Cannot create file \"%1\". %2"_s.arg(path, f.errorString());
        return false;
    }
    f.write(toText().toUtf8());
    // A failed write shows up at commit, which then discards the temporary file.
    if (!f.commit()) {
        if (error)
            *error = u"Cannot create file \"%1\". %2"_s.arg(path, f.errorString());
        return false;
    }
    return true;
}
