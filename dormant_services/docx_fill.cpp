// The text side of a Word document: placeholders found in the text of a paragraph whatever
// runs it is split into, values and pictures put in their place, bookmarks given new content.
#include "dormant_services/docx_document.h"

#include "dormant_services/docx_parts.h"

using namespace Qt::StringLiterals;
using namespace docx_parts;
using xml_tree::Node;

namespace {
// Stands in the joined text of a paragraph for what is no text (a tab, a break, a picture),
// so no placeholder is found across it.
constexpr QChar kObject = QChar(0xFFFC);

// Joins only the direct text children of `n`, so element children add nothing.
QString textOf(const Node* n)
{
    QString s;
    for (const auto& c : n->children)
        if (c->kind == Node::Kind::Text)
            s += c->text;
    return s;
}

// Local names of a paragraph's content that are not entered when its text is read.
bool skipped(const QString& local)
{
    // Property blocks, tracked deletions and moved-from text are not entered, so a placeholder is
    // never matched inside text that is no longer shown.
    static const QStringList names{u"pPr"_s, u"rPr"_s, u"del"_s, u"moveFrom"_s, u"sdtPr"_s, u"sdtEndPr"_s};
    return names.contains(local);
}

// False for what XML cannot hold: control characters, non-characters, halves of a pair.
bool xmlCharacter(const QString& s, qsizetype i)
{
    // Tab and line breaks are below 0x20 and fail here. textTokens handles them before calling
    // this, so only other control characters are dropped.
    const QChar c = s[i];
    if (c.isHighSurrogate())
        return i + 1 < s.size() && s[i + 1].isLowSurrogate();
    if (c.isLowSurrogate())
        return i > 0 && s[i - 1].isHighSurrogate();
    return c.unicode() >= 0x20 && c != u'\uFFFE' && c != u'\uFFFF';
}

QString localName(const Node* n)
{
    // "w:body" gives "body"; a name without a colon gives indexOf −1 and so the whole name.
    return n->name.mid(n->name.indexOf(u':') + 1);
}

// Parts of a document that emptying a range keeps: properties and the marks of other ranges.
bool kept(const Node* n)
{
    // Kept are elements whose local name ends in "Pr" (pPr, rPr, sectPr, tblPr), the table grid,
    // bookmark marks and comment range marks.
    if (n->kind != Node::Kind::Element)
        return false;
    const QString local = localName(n);
    return local.endsWith(u"Pr"_s) || local == u"tblGrid"_s || local.startsWith(u"bookmark"_s) ||
           local.startsWith(u"commentRange"_s);
}
} // namespace

// A w:t element and its text, or a null element with one kObject character for anything else in a
// run.
struct DocxDocument::Piece {
    Node* t = nullptr; // null for something that is no text
    QString text;
};

// A Picture token's drawing is shared and cloned at each place it is put, so one built drawing can
// be inserted more than once.
struct DocxDocument::Token {
    enum class Kind { Text,
                      Break,
                      Tab,
                      Picture };
    Kind kind = Kind::Text;
    QString text;
    std::shared_ptr<const Node> drawing;
};

// Returns the paragraph's text pieces in document order. Runs give one piece per w:t and one
// kObject piece for each other child, such as tabs, breaks or drawings. A nested paragraph counts
// as a single object and is not entered. Other wrappers, such as hyperlinks or insertions, are
// walked into.
QList<DocxDocument::Piece> DocxDocument::pieces(Node* paragraph) const
{
    QList<Piece> out;
    const std::function<void(Node*)> walk = [&](Node* n) {
        for (const auto& c : n->children) {
            if (c->kind != Node::Kind::Element || skipped(localName(c.get())))
                continue;
            if (c->name == w(u"r"_s)) {
                for (const auto& rc : c->children) {
                    // Run properties and rendered page-break marks are ignored, so they never
                    // split a placeholder.
                    if (rc->kind != Node::Kind::Element || rc->name == w(u"rPr"_s) ||
                        rc->name == w(u"lastRenderedPageBreak"_s))
                        continue;
                    if (rc->name == w(u"t"_s))
                        out.append({rc.get(), textOf(rc.get())});
                    else
                        out.append({nullptr, QString(kObject)});
                }
            } else if (c->name == w(u"p"_s)) {
                out.append({nullptr, QString(kObject)});
            } else {
                walk(c.get());
            }
        }
    };
    walk(paragraph);
    return out;
}

// "a\r\nb\tc" gives Text "a", Break, Text "b", Tab, Text "c"; a CR LF pair makes one break. An
// empty value gives no tokens.
DocxDocument::Tokens DocxDocument::textTokens(const QString& value) const
{
    Tokens out;
    QString text;
    const auto flush = [&] {
        if (!text.isEmpty())
            out.append({Token::Kind::Text, text, {}});
        text.clear();
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\r' || c == u'\n' || c == u'\v') {
            if (c == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n')
                ++i;
            flush();
            out.append({Token::Kind::Break, {}, {}});
        } else if (c == u'\t') {
            flush();
            out.append({Token::Kind::Tab, {}, {}});
        } else if (xmlCharacter(value, i)) {
            text += c; // characters XML cannot hold are left out
        }
    }
    flush();
    return out;
}

// Each call takes a new docPr id, even when embed returns the relationship of an earlier identical
// picture. Each placement therefore has its own id.
DocxDocument::Tokens DocxDocument::pictureTokens(const QByteArray& picture)
{
    qint64 cx = 0, cy = 0;
    const QString id = embed(picture, &cx, &cy);
    const QString number = QString::number(nextPictureId_++);
    const QString width = QString::number(cx), height = QString::number(cy);
    auto drawing = Node::element(w(u"drawing"_s));
    // The wp, a, pic and r prefixes are declared on the elements themselves, so the drawing does
    // not depend on what the document root declares.
    Node* inl = drawing->append(Node::element(u"wp:inline"_s, {{u"xmlns:wp"_s, kDrawingNs},
                                                               {u"distT"_s, u"0"_s},
                                                               {u"distB"_s, u"0"_s},
                                                               {u"distL"_s, u"0"_s},
                                                               {u"distR"_s, u"0"_s}}));
    inl->append(Node::element(u"wp:extent"_s, {{u"cx"_s, width}, {u"cy"_s, height}}));
    inl->append(Node::element(u"wp:docPr"_s, {{u"id"_s, number}, {u"name"_s, u"Picture "_s + number}}));
    Node* data = inl->append(Node::element(u"a:graphic"_s, {{u"xmlns:a"_s, kDrawingMainNs}}))
                     ->append(Node::element(u"a:graphicData"_s, {{u"uri"_s, kPictureNs}}));
    Node* pic = data->append(Node::element(u"pic:pic"_s, {{u"xmlns:pic"_s, kPictureNs}}));
    Node* names = pic->append(Node::element(u"pic:nvPicPr"_s));
    names->append(Node::element(u"pic:cNvPr"_s, {{u"id"_s, u"0"_s}, {u"name"_s, u"Picture "_s + number}}));
    names->append(Node::element(u"pic:cNvPicPr"_s));
    Node* fill = pic->append(Node::element(u"pic:blipFill"_s));
    fill->append(Node::element(u"a:blip"_s, {{u"xmlns:r"_s, kRelNs}, {u"r:embed"_s, id}}));
    fill->append(Node::element(u"a:stretch"_s))->append(Node::element(u"a:fillRect"_s));
    Node* shape = pic->append(Node::element(u"pic:spPr"_s));
    Node* frame = shape->append(Node::element(u"a:xfrm"_s));
    frame->append(Node::element(u"a:off"_s, {{u"x"_s, u"0"_s}, {u"y"_s, u"0"_s}}));
    frame->append(Node::element(u"a:ext"_s, {{u"cx"_s, width}, {u"cy"_s, height}}));
    shape->append(Node::element(u"a:prstGeom"_s, {{u"prst"_s, u"rect"_s}}))->append(Node::element(u"a:avLst"_s));
    return {{Token::Kind::Picture, {}, std::shared_ptr<const Node>(std::move(drawing))}};
}

void DocxDocument::putTokens(Node* t, const QString& before, const Tokens& tokens, const QString& after)
{
    // The w:t is taken out of its run and destroyed, so `t` must not be used after this call.
    // Everything goes into the same run and so keeps its formatting.
    Node* run = t->parent;
    int at = run->indexOf(t);
    run->take(at);
    const auto put = [&](std::unique_ptr<Node> n) { run->insert(at++, std::move(n)); };
    const auto putText = [&](const QString& s) {
        if (s.isEmpty())
            return;
        // xml:space="preserve" keeps leading and trailing spaces of before, after and value texts.
        auto e = Node::element(w(u"t"_s), {{u"xml:space"_s, u"preserve"_s}});
        e->append(Node::textNode(s));
        put(std::move(e));
    };
    putText(before);
    for (const Token& tok : tokens) {
        switch (tok.kind) {
        case Token::Kind::Text: putText(tok.text); break;
        case Token::Kind::Break: put(Node::element(w(u"br"_s))); break;
        case Token::Kind::Tab: put(Node::element(w(u"tab"_s))); break;
        case Token::Kind::Picture: put(tok.drawing->clone()); break;
        }
    }
    putText(after);
}

int DocxDocument::replaceAll(const QString& search, const std::function<Tokens()>& make)
{
    // An empty search would match at every position. A search with kObject could match across a
    // tab, break or picture.
    if (search.isEmpty() || search.contains(kObject))
        return 0;
    // Paragraphs are gathered before any change. An outer paragraph sees a nested one only as
    // kObject, so no match is counted twice.
    QList<Node*> paragraphs;
    for (Node* n = document_.root.get(); n; n = n->next())
        if (n->isElement(w(u"p"_s)))
            paragraphs << n;
    int count = 0;
    for (Node* p : paragraphs) {
        for (qsizetype from = 0;;) {
            // The pieces are rebuilt after each replacement because the previous one changed the
            // runs.
            const QList<Piece> ps = pieces(p);
            QString joined;
            QList<qsizetype> starts;
            for (const Piece& piece : ps) {
                starts << joined.size();
                joined += piece.text;
            }
            const qsizetype at = joined.indexOf(search, from, Qt::CaseInsensitive);
            if (at < 0)
                break;
            const qsizetype end = at + search.size();
            qsizetype first = 0, last = 0;
            // `first` is the piece holding the first matched character and `last` the piece
            // holding the last one. For pieces "Dear {na" and "me} x" with starts 0 and 8,
            // "{name}" at 5 ends at 11, so first is 0 and last is 1. Empty pieces never match.
            for (qsizetype i = 0; i < ps.size(); ++i) {
                if (starts[i] <= at && at < starts[i] + ps[i].text.size())
                    first = i;
                if (starts[i] < end && end <= starts[i] + ps[i].text.size())
                    last = i;
            }
            // Called once per match, so each picture replacement gets its own drawing element.
            const Tokens tokens = make();
            const QString before = ps[first].text.left(at - starts[first]);
            if (first == last) {
                putTokens(ps[first].t, before, tokens, ps[first].text.mid(end - starts[first]));
            } else {
                // Tokens go into the first piece's run, and the pieces strictly between are
                // removed whole. In the example, piece 0 becomes "Dear " followed by the value.
                putTokens(ps[first].t, before, tokens, {});
                for (qsizetype i = first + 1; i < last; ++i)
                    ps[i].t->detach();
                // In the example the rest is " x", which stays in the last piece's w:t.
                const QString rest = ps[last].text.mid(end - starts[last]);
                if (rest.isEmpty()) {
                    ps[last].t->detach();
                } else {
                    ps[last].t->children.clear();
                    ps[last].t->append(Node::textNode(rest));
                    ps[last].t->setAttribute(u"xml:space"_s, u"preserve"_s);
                }
            }
            // Text tokens count their length and every other token one kObject. Replacing at 5
            // with "John" resumes at 9, so a value that contains the search text is not matched
            // again.
            qsizetype put = 0;
            for (const Token& tok : tokens)
                put += tok.kind == Token::Kind::Text ? tok.text.size() : 1;
            from = at + put;
            ++count;
        }
    }
    return count;
}

int DocxDocument::replaceText(const QString& search, const QString& value)
{
    const Tokens tokens = textTokens(value);
    // The tokens are built once and copied into every match.
    return replaceAll(search, [&] { return tokens; });
}

int DocxDocument::replacePicture(const QString& search, const QByteArray& picture)
{
    return replaceAll(search, [&] { return pictureTokens(picture); });
}

Node* DocxDocument::bookmarkStart(const QString& name) const
{
    // The first bookmark start in document order whose name matches, letter case ignored.
    for (Node* n = document_.root.get(); n; n = n->next())
        if (n->isElement(w(u"bookmarkStart"_s)) &&
            n->attribute(w(u"name"_s)).compare(name, Qt::CaseInsensitive) == 0)
            return n;
    return nullptr;
}

bool DocxDocument::hasBookmark(const QString& name) const
{
    // An empty name is never reported as a bookmark.
    return !name.isEmpty() && bookmarkStart(name);
}

namespace {
Node* bookmarkEnd(const Node* start, const QString& endName, const QString& idName)
{
    // The matching end is the first later element of that name with the same id, compared exactly;
    // null when there is none.
    const QString id = start->attribute(idName);
    for (Node* n = start->next(); n; n = n->next())
        if (n->isElement(endName) && n->attribute(idName) == id)
            return n;
    return nullptr;
}

Node* paragraphOf(Node* n, const QString& paragraph)
{
    // The nearest paragraph among `n` and its ancestors.
    for (; n; n = n->parent)
        if (n->isElement(paragraph))
            return n;
    return nullptr;
}
} // namespace

std::unique_ptr<Node> DocxDocument::clearBookmark(Node* start)
{
    // With no matching end, nothing is removed and null is returned.
    std::unique_ptr<Node> runProperties;
    Node* end = bookmarkEnd(start, w(u"bookmarkEnd"_s), w(u"id"_s));
    if (!end)
        return runProperties;
    // Everything wholly between the two marks goes; what holds one of them stays.
    for (Node* n = start->nextSkippingChildren(); n && n != end;) {
        // A node holding the end mark cannot go, so the walk enters its first child instead. The
        // start's own subtree is skipped from the outset.
        if (n->contains(end)) {
            n = n->children.front().get();
            continue;
        }
        Node* following = n->nextSkippingChildren();
        if (!kept(n)) {
            // Before removing a node, its subtree is searched for the first run, whose properties
            // are copied. If that run has none, the next removed node is searched in turn.
            if (!runProperties)
                for (Node* r = n; r && n->contains(r); r = r->next())
                    if (r->isElement(w(u"r"_s))) {
                        if (const Node* props = r->child(w(u"rPr"_s)))
                            runProperties = props->clone();
                        break;
                    }
            n->detach();
        }
        n = following;
    }
    // A range over several paragraphs leaves one paragraph, as when its text is typed over.
    Node* first = paragraphOf(start, w(u"p"_s));
    // Merging happens only when both paragraphs are siblings with nothing but text nodes left
    // between them. The second's content then moves into the first except its pPr, so the first
    // paragraph's properties stay.
    Node* second = paragraphOf(end, w(u"p"_s));
    Node* between = first ? first->nextSkippingChildren() : nullptr;
    while (between && between->kind == Node::Kind::Text)
        between = between->nextSkippingChildren();
    if (first && second && first != second && first->parent == second->parent && between == second) {
        while (!second->children.empty()) {
            std::unique_ptr<Node> c = second->take(0);
            if (!c->isElement(w(u"pPr"_s)))
                first->append(std::move(c));
        }
        second->detach();
    }
    return runProperties;
}

void DocxDocument::fillBookmark(Node* start, const Tokens& tokens, std::unique_ptr<Node> runProperties)
{
    // The new run goes right after the start mark, with the properties taken from the cleared
    // content. The end mark is then moved to follow it, in the same parent. With no tokens the
    // mark pair simply closes on nothing, and with no end mark only the content is added.
    Node* end = bookmarkEnd(start, w(u"bookmarkEnd"_s), w(u"id"_s));
    Node* holder = start->parent;
    int at = holder->indexOf(start) + 1;
    if (!tokens.isEmpty()) {
        auto run = Node::element(w(u"r"_s));
        if (runProperties)
            run->append(std::move(runProperties));
        // An empty w:t made only as the place where putTokens puts the tokens; it is replaced.
        auto t = run->append(Node::element(w(u"t"_s)));
        putTokens(t, {}, tokens, {});
        // Between paragraphs the new text comes in a paragraph of its own.
        if (holder->isElement(w(u"body"_s)) || holder->isElement(w(u"tc"_s)) || holder->isElement(w(u"tr"_s)) ||
            holder->isElement(w(u"tbl"_s))) {
            // A start mark sitting directly in a body, table, row or cell gets the new run wrapped
            // in a paragraph.
            auto p = Node::element(w(u"p"_s));
            p->append(std::move(run));
            holder->insert(at++, std::move(p));
        } else {
            holder->insert(at++, std::move(run));
        }
    }
    // The bookmark again around exactly the new content.
    if (end)
        holder->insert(at, end->detach());
}

void DocxDocument::setBookmarkText(const QString& name, const QString& value)
{
    // An unknown name changes nothing; the tokens are built before the range is cleared.
    if (Node* start = bookmarkStart(name)) {
        const Tokens tokens = textTokens(value);
        fillBookmark(start, tokens, clearBookmark(start));
    }
}

void DocxDocument::setBookmarkPicture(const QString& name, const QByteArray& picture)
{
    if (Node* start = bookmarkStart(name)) {
        // An empty blob embeds nothing, so the bookmark is left empty.
        const Tokens tokens = picture.isEmpty() ? Tokens() : pictureTokens(picture);
        fillBookmark(start, tokens, clearBookmark(start));
    }
}
