#pragma once
// The script generator's texts. Each query runs in the model database and returns, in the
// column `sc`, one statement of an update file per row, in the order the file runs them; the
// statements name every object with its schema, so the session that reads the model must
// have an empty search_path. They cover the schema dbo, where the program keeps its objects.
#include <QString>

namespace schema_scripts {

// "001_dell_objects.sql" is not generated: this script, run in the database being updated,
// drops what the later files build again. Tables and their rows stay, so do the users' own
// functions (named sp_zuser_..., f_zuser_... or ft_zuser_...).
QString dropObjects();

QString tables();      // "002_table.sql": tables made when missing, with their primary key
QString columns();     // "003_fielder.sql": columns added, or brought to the model's type, nulls and default
QString keys();        // "005_primarykey.sql": primary keys and unique constraints
QString indexes();     // "006_index.sql": the other indexes, dropped and made again
QString foreignKeys(); // "007_relation.sql"
QString checks();      // "008_check.sql": added unchecked, then validated as in the model
QString objects();     // "009_all.sql": views, functions and procedures in dependency order
QString forms();       // "010_forms.sql": the rows of tbl_forms (only run when the model has it)
// "011_ver.sql": the version statement, with the placeholders @tvcompany (the table), @ver
// (its column) and @valer (the version), each to be filled as a quoted literal, and
// @tcompany (the table as it is).
QString version();

} // namespace schema_scripts
