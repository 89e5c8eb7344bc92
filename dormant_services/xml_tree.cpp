#include "dormant_services/xml_tree.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

namespace xml_tree {

std::unique_ptr<Node> Node::element(const QString& name, QList<std::pair<QString, QString>> attributes)
{
    auto n = std::make_unique<Node>();
    n->name = name;
    n->attributes = std::move(attributes);
    return n;
}

std::unique_ptr<Node> Node::textNode(const QString& text)
{
    auto n = std::make_unique<Node>();
    n->kind = Kind::Text;
    n->text = text;
    return n;
}

QString Node::attribute(const QString& n) const
{
    for (const auto& [k, v] : attributes)
        if (k == n)
            return v;
    return {};
}

void Node::setAttribute(const QString& n, const QString& value)
{
    for (auto& [k, v] : attributes)
        if (k == n) {
            v = value;
            return;
        }
    attributes.append({n, value});
}

int Node::indexOf(const Node* c) const
{
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == c)
            return int(i);
    return -1;
}

Node* Node::append(std::unique_ptr<Node> c)
{
    return insert(int(children.size()), std::move(c));
}

Node* Node::insert(int at, std::unique_ptr<Node> c)
{
    c->parent = this;
    Node* raw = c.get();
    children.insert(children.begin() + at, std::move(c));
    return raw;
}

std::unique_ptr<Node> Node::take(int at)
{
    std::unique_ptr<Node> c = std::move(children[size_t(at)]);
    children.erase(children.begin() + at);
    c->parent = nullptr;
    return c;
}

std::unique_ptr<Node> Node::clone() const
{
    auto n = std::make_unique<Node>();
    n->kind = kind;
    n->name = name;
    n->attributes = attributes;
    n->text = text;
    for (const auto& c : children)
        n->append(c->clone());
    return n;
}

Node* Node::child(const QString& n) const
{
    for (const auto& c : children)
        if (c->isElement(n))
            return c.get();
    return nullptr;
}

Node* Node::nextSkippingChildren() const
{
    for (const Node* n = this; n->parent; n = n->parent) {
        const int i = n->parent->indexOf(n);
        if (size_t(i + 1) < n->parent->children.size())
            return n->parent->children[size_t(i + 1)].get();
    }
    return nullptr;
}

Node* Node::next() const
{
    return children.empty() ? nextSkippingChildren() : children.front().get();
}

bool Node::contains(const Node* other) const
{
    for (; other; other = other->parent)
        if (other == this)
            return true;
    return false;
}

bool parse(const QByteArray& xml, Document* doc, QString* error)
{
    QXmlStreamReader x(xml);
    x.setNamespaceProcessing(false);
    *doc = Document();
    Node* open = nullptr;
    while (!x.atEnd()) {
        switch (x.readNext()) {
        case QXmlStreamReader::StartDocument:
            doc->declaration = true;
            doc->version = x.documentVersion().toString();
            doc->standalone = x.isStandaloneDocument();
            break;
        case QXmlStreamReader::DTD:
            *error = u"document type declaration"_s;
            return false;
        case QXmlStreamReader::StartElement: {
            QList<std::pair<QString, QString>> attrs;
            for (const QXmlStreamAttribute& a : x.attributes())
                attrs.append({a.qualifiedName().toString(), a.value().toString()});
            auto e = Node::element(x.qualifiedName().toString(), std::move(attrs));
            if (open) {
                open = open->append(std::move(e));
            } else {
                doc->root = std::move(e);
                open = doc->root.get();
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            open = open->parent;
            break;
        case QXmlStreamReader::Characters:
            if (open)
                open->append(Node::textNode(x.text().toString()));
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction: {
            auto n = std::make_unique<Node>();
            n->kind = x.tokenType() == QXmlStreamReader::Comment ? Node::Kind::Comment : Node::Kind::Instruction;
            n->name = x.processingInstructionTarget().toString();
            n->text = x.tokenType() == QXmlStreamReader::Comment ? x.text().toString()
                                                                 : x.processingInstructionData().toString();
            if (open)
                open->append(std::move(n));
            else if (!doc->root)
                doc->prolog.push_back(std::move(n));
            break;
        }
        default:
            break;
        }
    }
    if (x.hasError() || !doc->root) {
        *error = x.hasError() ? x.errorString() : u"no root element"_s;
        return false;
    }
    return true;
}

namespace {
void writeNode(QXmlStreamWriter& w, const Node& n)
{
    switch (n.kind) {
    case Node::Kind::Element:
        w.writeStartElement(n.name);
        for (const auto& [k, v] : n.attributes)
            w.writeAttribute(k, v);
        for (const auto& c : n.children)
            writeNode(w, *c);
        w.writeEndElement();
        break;
    case Node::Kind::Text: w.writeCharacters(n.text); break;
    case Node::Kind::Comment: w.writeComment(n.text); break;
    case Node::Kind::Instruction: w.writeProcessingInstruction(n.name, n.text); break;
    }
}
} // namespace

QByteArray write(const Document& doc)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(false);
    if (doc.declaration) {
        const QString version = doc.version.isEmpty() ? u"1.0"_s : doc.version;
        if (doc.standalone)
            w.writeStartDocument(version, true);
        else
            w.writeStartDocument(version);
    }
    for (const auto& n : doc.prolog)
        writeNode(w, *n);
    writeNode(w, *doc.root);
    w.writeEndDocument();
    return out;
}

} // namespace xml_tree
