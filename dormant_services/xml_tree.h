#pragma once
// A small tree of an XML part, read and written without namespace processing: element and
// attribute names stay exactly as written ("w:p", "xmlns:w"), every text node is kept (also
// whitespace alone), so a part that is written back unchanged says what it said.
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace xml_tree {

struct Node {
    enum class Kind { Element,
                      Text,
                      Comment,
                      Instruction };
    Kind kind = Kind::Element;
    QString name; // element name, or an instruction's target
    QList<std::pair<QString, QString>> attributes;
    QString text; // text, comment or instruction data
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    static std::unique_ptr<Node> element(const QString& name, QList<std::pair<QString, QString>> attributes = {});
    static std::unique_ptr<Node> textNode(const QString& text);

    bool isElement(const QString& n) const { return kind == Kind::Element && name == n; }
    QString attribute(const QString& n) const;
    void setAttribute(const QString& n, const QString& value);
    int indexOf(const Node* child) const;
    Node* append(std::unique_ptr<Node> child);
    Node* insert(int at, std::unique_ptr<Node> child);
    std::unique_ptr<Node> take(int at);
    // Removes this node from its parent and hands it back.
    std::unique_ptr<Node> detach() { return parent->take(parent->indexOf(this)); }
    std::unique_ptr<Node> clone() const;
    // The first child element of that name, or null.
    Node* child(const QString& n) const;
    // The next node after this one in document order, not entering this node's children.
    Node* nextSkippingChildren() const;
    // The next node in document order, entering children first.
    Node* next() const;
    bool contains(const Node* other) const;
};

struct Document {
    QString version;
    bool declaration = false;
    bool standalone = false;
    std::vector<std::unique_ptr<Node>> prolog; // comments and instructions before the root
    std::unique_ptr<Node> root;
};

// False with `error` set for XML that is broken or declares a document type.
bool parse(const QByteArray& xml, Document* doc, QString* error);
QByteArray write(const Document& doc);

} // namespace xml_tree
