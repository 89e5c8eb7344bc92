#include "tax_exchange/key_entry_editor.h"

#include "foundation/guard.h"
#include "foundation/upatern.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {
// A PEM private key is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxKeyFile = 64 * 1024;

// Hands `pem` to `store` and wipes it, whatever the outcome.
void handOver(const KeyEntryEditor::Store& store, QString& pem)
{
    struct Wipe {
        QString& s;
        ~Wipe() { s.fill(QChar(0)); }
    } wipe{pem};
    store(pem);
}
} // namespace

KeyEntryEditor::KeyEntryEditor(Store store, QWidget* parent) : QFrame(parent), store_(std::move(store))
{
    setObjectName(u"key_entry"_s);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    e_key = new QLineEdit(this);
    e_key->setObjectName(u"e_key"_s);
    // Masked, so the pasted key is neither shown nor copied out of the field.
    e_key->setEchoMode(QLineEdit::Password);
    e_key->setPlaceholderText(u"کلید خصوصی جدید را اینجا بچسبانید"_s);
    b_key_file = new QToolButton(this);
    b_key_file->setObjectName(u"b_key_file"_s);
    b_key_file->setText(u"از فایل..."_s);
    lay->addWidget(e_key, 1);
    lay->addWidget(b_key_file);
    setFocusProxy(e_key);

    connect(e_key, &QLineEdit::returnPressed, this, [this] { guard([this] { submit(); }); });
    onSignal(b_key_file, &QToolButton::clicked, this, &KeyEntryEditor::chooseFile);
}

KeyEntryEditor::~KeyEntryEditor()
{
    e_key->clear();
}

void KeyEntryEditor::submit()
{
    QString pem = e_key->text();
    e_key->clear();
    if (pem.trimmed().isEmpty())
        return;
    QPointer<KeyEntryEditor> self(this);
    handOver(Store(store_), pem);
    if (self)
        emit done();
}

void KeyEntryEditor::chooseFile()
{
    // The picker can take the focus away and close this editor meanwhile: keep what is needed.
    const Store store = store_;
    QPointer<KeyEntryEditor> self(this);
    const QString path = patern->ui().openFile(u"PEM (*.pem);;*.*"_s, QString());
    if (path.isEmpty())
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        patern->raiser(u"فایل کلید خوانده نشد\r"_s + f.errorString());
    if (f.size() > kMaxKeyFile)
        patern->raiser(u"فایل انتخاب شده کلید خصوصی نیست"_s);
    QByteArray bytes = f.read(kMaxKeyFile + 1);
    QString pem = QString::fromUtf8(bytes);
    bytes.fill('\0');
    handOver(store, pem);
    if (self)
        emit done();
}
