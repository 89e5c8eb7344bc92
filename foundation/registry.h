#pragma once
// The program's per-user settings in QSettings (organisation "belqor"): a registry key path
// such as "software\belqor" and a value name become the key "software/belqor/<name>".
#include <QString>

namespace registry {

// The program's own key, where the login keeps its server, port, user and password.
inline const QString kProgramKey = QStringLiteral("software\\belqor");

// Empty text when the value is absent; throws RuntimeError for a value that is not text.
QString read(const QString& addr, const QString& name);
// False when the settings could not be written.
bool write(const QString& addr, const QString& name, const QString& value);

// A secret kept protected for the current user (the SQL password): written protected under
// the user's key; read back in clear, and a value that does not decode (a plain value of an
// earlier installation) is taken as it stands.
QString readProtected(const QString& addr, const QString& name);
bool writeProtected(const QString& addr, const QString& name, const QString& plain);

} // namespace registry
