#pragma once
// The texts that taxpayers sign, rebuilt by the authority from the values it received. A value
// that a client signs in another form than it sends (blanks around it, say) therefore fails
// the signature check, as it would at the real service.
#include <QString>

namespace signed_text {

QString token(const QString& username, const QString& ts);
QString fiscal(const QString& token, const QString& fiscalId, const QString& ts);
QString byReference(const QString& token, const QString& referenceNumber, const QString& fiscalId, const QString& ts);
QString byUid(const QString& token, const QString& dataFiscalId, const QString& uid, const QString& fiscalId,
              const QString& ts);

struct PacketValues {
    QString data, dataSignature, encryptionKeyId, fiscalId, iv, symmetricKey, uid;
};
QString invoicePacket(const QString& token, const PacketValues& p, const QString& ts);

} // namespace signed_text
