#pragma once
// File masks as the program's users write them: a folder and a name in which only * (any
// run of characters) and ? (any one character) are wildcards, letter case ignored.
#include <QFileInfoList>
#include <QString>

namespace file_mask {

// The files (hidden and system ones too) of the mask's folder whose names match, by name.
QFileInfoList matchingFiles(const QString& mask);

} // namespace file_mask
