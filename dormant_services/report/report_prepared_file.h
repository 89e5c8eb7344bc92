#pragma once
// The prepared report file as the preview saves it: the pages' XML, compressed with gzip when
// the compressor is on and encrypted when the encryption has a key (AES-256-GCM under a key
// drawn from the password with PBKDF2). Loading sees which forms a file has.
#include <QByteArray>
#include <QString>

struct ReportPreparedFileSettings {
    bool compress = false; // the GZip compressor (fgzip)
    QString password;      // the encryption component's key (frxCrypt); empty: not encrypted
};

namespace report_prepared_file {

QByteArray pack(const QByteArray& xml, const ReportPreparedFileSettings& s);
// The XML again; throws RuntimeError for a wrong or missing password or a damaged file.
QByteArray unpack(const QByteArray& data, const QString& password);
bool isEncrypted(const QByteArray& data);
bool isCompressed(const QByteArray& data);

} // namespace report_prepared_file
