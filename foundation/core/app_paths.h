#pragma once
// The program's folders. Every path ends with "/".
#include <QString>

namespace app_paths {

// The program's home: $TAVRIX_HOME when set and not empty, else the per-user data folder
// (QStandardPaths::AppDataLocation).
QString appDir();
// appDir() + "temp/", created when missing; readable by its owner alone (mode 0700).
QString tempDir();
// appDir() + "data/".
QString dataDir();
// Reduces a name (a database, a window) to one safe path component: no separators, no
// "..", no control characters; an empty result becomes "_".
QString safeComponent(const QString& name);

} // namespace app_paths
