#pragma once
// A Word document (.docx) filled in memory on its own XML: placeholders replaced wherever
// they occur in the text, also split across runs of different formatting; bookmarks given a
// new text; pictures embedded as parts of the document. Nothing is written until save, and
// save replaces the file in one step.
#include "dormant_services/xml_tree.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class DocxDocument {
public:
    // Reads the whole package; throws RuntimeError with a message for the user when the file
    // is no Word document, is damaged or expands past a sane size.
    explicit DocxDocument(const QString& file);
    ~DocxDocument();

    // Writes the package to `file`; throws RuntimeError when it cannot.
    void save(const QString& file) const;

    // Every occurrence of `search` in the document's text, letter case ignored, left to right
    // without looking again at what was put in; line breaks and tabs of the value become
    // Word's own. Returns how many were replaced.
    int replaceText(const QString& search, const QString& value);
    // Every occurrence of `search` becomes the picture (PNG, JPEG, GIF, BMP or TIFF; any
    // other image Qt reads is stored as PNG); a blob that is no picture throws RuntimeError.
    int replacePicture(const QString& search, const QByteArray& picture);

    // Bookmarks by name, letter case ignored, as Word names them.
    bool hasBookmark(const QString& name) const;
    // The bookmark's range becomes the text, and the bookmark holds exactly the new text.
    void setBookmarkText(const QString& name, const QString& value);
    // The bookmark's range is emptied and, for a non-empty blob, holds the picture.
    void setBookmarkPicture(const QString& name, const QByteArray& picture);

private:
    struct Entry {
        QString name;
        QByteArray data;
    };
    struct Piece; // one text of a run
    struct Token; // what a value puts into a run: a text, a break, a tab or a picture
    using Tokens = QList<Token>;

    QString w(const QString& local) const { return wPrefix_.isEmpty() ? local : wPrefix_ + u':' + local; }
    QList<Piece> pieces(xml_tree::Node* paragraph) const;
    Tokens textTokens(const QString& value) const;
    Tokens pictureTokens(const QByteArray& picture);
    int replaceAll(const QString& search, const std::function<Tokens()>& make);
    // Puts the tokens into the run of `t` in its place, between the texts `before` and `after`.
    void putTokens(xml_tree::Node* t, const QString& before, const Tokens& tokens, const QString& after);
    xml_tree::Node* bookmarkStart(const QString& name) const;
    // Empties the bookmark's range; returns the run properties of the first run it held.
    std::unique_ptr<xml_tree::Node> clearBookmark(xml_tree::Node* start);
    void fillBookmark(xml_tree::Node* start, const Tokens& tokens, std::unique_ptr<xml_tree::Node> runProperties);
    // The picture as a part of the package, once per picture; returns its relationship id.
    QString embed(const QByteArray& picture, qint64* cx, qint64* cy);
    qint64 textWidthEmu() const;
    Entry* entry(const QString& name);

    QList<Entry> entries_;
    QString documentPart_;
    QString relsPart_;
    xml_tree::Document document_, rels_, types_;
    QString wPrefix_;
    int nextPictureId_ = 1;
    QList<std::pair<QByteArray, QString>> embedded_; // picture bytes, relationship id
};
