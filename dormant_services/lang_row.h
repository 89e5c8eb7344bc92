#pragma once
// The current language row of the shared services object (`tbl_lang`), as the date services
// read it.
class Tpatern;

namespace lang_row {

// Whether the language row shows dates in the Solar Hijri calendar (`dateshamsi`). A language
// query that is not open, has no current row or no such field counts as false.
bool dateshamsi(Tpatern& p);

} // namespace lang_row
