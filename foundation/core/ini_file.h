#pragma once
// A small ini file of ours for the layout files: sections and keys found without regard to
// letter case, kept in the order they were written, read and written as UTF-8. Values keep
// line breaks and backslashes through escapes, so any text survives a round trip.
#include <QList>
#include <QString>
#include <QStringList>

class IniFile {
public:
    // False (with a text for the user) when the file cannot be read; a missing file is an error.
    bool load(const QString& path, QString* error = nullptr);
    // Writes the whole file through a save file, so a failed write leaves the old one intact.
    bool save(const QString& path, QString* error = nullptr) const;

    static IniFile fromText(const QString& text);
    QString toText() const;

    QString value(const QString& section, const QString& key, const QString& fallback = {}) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    bool contains(const QString& section, const QString& key) const;
    bool hasSection(const QString& section) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;
    void removeSection(const QString& section);
    bool isEmpty() const { return sections_.isEmpty(); }

private:
    struct Entry {
        QString key, value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };
    const Section* find(const QString& section) const;
    Section& findOrAdd(const QString& section);

    QList<Section> sections_;
};
