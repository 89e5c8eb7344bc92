#include "tools/fake_authority/journal.h"

using namespace Qt::StringLiterals;

QString Journal::addFile(const QString& path)
{
    auto f = std::make_unique<QFile>(path);
    // The journal holds the decrypted invoices: its owner's alone, also when it was there before.
    constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!f->open(QIODevice::WriteOnly | QIODevice::Append, ownerOnly) || !f->setPermissions(ownerOnly))
        return path + u": "_s + f->errorString();
    std::lock_guard lock(mutex_);
    files_.push_back(std::move(f));
    return {};
}

void Journal::write(const exchange::JsonValue& line)
{
    const QByteArray bytes = line.toCompact().toUtf8() + '\n';
    std::lock_guard lock(mutex_);
    for (const auto& f : files_) {
        f->write(bytes);
        f->flush();
    }
}
