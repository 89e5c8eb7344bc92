/*
 * Builds, as plain text, the catalog queries behind the update files, and the drop script that
 * runs before them. Each query is assembled from shared common-table-expression pieces: tbl for
 * the dbo tables, and col and coldef for column definitions. Each ends in a select of the single
 * column sc, sorted so that a statement follows what it needs. dropObjects alone is not a query:
 * it is DO blocks separated by GO lines. No function here touches a connection; each only returns
 * text.
 */
#include "db_maintenance/schema_scripts.h"

namespace schema_scripts {

namespace {

// The model's tables of the schema dbo (not partitions, not an extension's).
constexpr const char* kTables = R"sql(
  tbl as (
    select c.oid, c.relname, c.relpersistence, format('%I.%I', n.nspname, c.relname) as qname
      from pg_class c
      join pg_namespace n on n.oid = c.relnamespace
     where n.nspname = 'dbo' and c.relkind in ('r', 'p') and not c.relispartition
       and not exists (select 1 from pg_depend d
                        where d.classid = 'pg_class'::regclass and d.objid = c.oid and d.deptype = 'e')
  ))sql";

// A column as a create statement writes it: name, type, collation when not the type's own,
// identity (with its sequence), generated expression or default, and its nulls.
constexpr const char* kColumns = R"sql(,
  col as (
    select a.attrelid, a.attnum, a.attname, a.attidentity, a.attgenerated, a.attnotnull,
           format_type(a.atttypid, a.atttypmod) as typ,
           format_type(a.atttypid, a.atttypmod)
             || case when a.attcollation <> 0 and a.attcollation <> ty.typcollation
                     then ' collate ' || a.attcollation::regcollation::text else '' end as typdef,
           pg_get_expr(ad.adbin, ad.adrelid) as dflt,
           case a.attidentity when 'a' then 'always' when 'd' then 'by default' end as idkind,
           (select format(' (sequence name %s start with %s increment by %s)', s.seqrelid::regclass, s.seqstart,
                          s.seqincrement)
              from pg_depend dp join pg_sequence s on s.seqrelid = dp.objid
             where dp.classid = 'pg_class'::regclass and dp.refobjid = a.attrelid and dp.refobjsubid = a.attnum
               and dp.deptype = 'i') as idseq
      from pg_attribute a
      join tbl on tbl.oid = a.attrelid
      join pg_type ty on ty.oid = a.atttypid
      left join pg_attrdef ad on ad.adrelid = a.attrelid and ad.adnum = a.attnum
     where a.attnum > 0 and not a.attisdropped
  ),
  coldef as (
    select col.*,
           format('%I %s', col.attname, col.typdef)
             || case when col.attidentity <> '' then ' generated ' || col.idkind || ' as identity' || coalesce(col.idseq, '')
                     when col.attgenerated = 's' then ' generated always as (' || col.dflt || ') stored'
                     when col.dflt is not null then ' default ' || col.dflt
                     else '' end
             || case when col.attnotnull then ' not null' else ' null' end as def
      from col
  ))sql";

// Opens a with list holding only tbl. rest must either continue that list with a leading comma, as
// checks() does, or begin the final select that reads tbl.
QString withTables(const char* rest)
{
    return QString::fromUtf8("with") + QString::fromUtf8(kTables) + QString::fromUtf8(rest);
}

// kColumns begins with a comma and reads tbl, so it can only follow kTables. Together they give
// rest the ctes tbl, col and coldef.
QString withColumns(const char* rest)
{
    return QString::fromUtf8("with") + QString::fromUtf8(kTables) + QString::fromUtf8(kColumns) +
           QString::fromUtf8(rest);
}

// One statement per constraint of the kinds `types`: dropped when a constraint of its name
// is there, and added as the model has it.
QString constraints(const char* types, const char* order)
{
    // types and order are pasted into the text unquoted, so callers pass fixed SQL fragments. For
    // example, keys() gives "'p', 'u', 'x'", which yields k.contype in ('p', 'u', 'x'). conislocal
    // leaves out constraints a table only inherits. The drop and the add sit in one alter table
    // statement.
    return withTables(R"sql(
select format('alter table %s drop constraint if exists %I, add constraint %I %s', tbl.qname, k.conname, k.conname,
              pg_get_constraintdef(k.oid)) as sc
  from pg_constraint k join tbl on tbl.oid = k.conrelid
 where k.contype in ()sql") +
           QString::fromUtf8(types) + QString::fromUtf8(") and k.conislocal\n order by ") +
           QString::fromUtf8(order) + u'\n';
}

} // namespace

// Runs in the target database, not the model; GO lines split it into three batches. Check
// constraints are dropped first, then foreign keys, then primary keys, since a primary key's index
// may be what a foreign key rests on. A drop refused with dependent_objects_still_exist is
// skipped, not failed. The last block repeats whole passes until one drops nothing, so a view
// freed by dropping the view above it falls in the next pass.
QString dropObjects()
{
    return QString::fromUtf8(R"sql(-- The first update step, made by the script generator: drops from the schema dbo what the
-- later steps build again from the model database, leaving the tables and their rows: the
-- check, foreign-key and primary-key constraints, the indexes that are not a constraint's,
-- the views, and the functions and procedures. The users' own functions and procedures
-- (named sp_zuser_..., f_zuser_... or ft_zuser_...) stay, and so does an object that
-- something else still needs: the later steps replace that one in place.
do $$
declare
  o record;
begin
  for o in
    select format('alter table %I.%I drop constraint %I', n.nspname, c.relname, k.conname) as stmt
      from pg_constraint k
      join pg_class c on c.oid = k.conrelid
      join pg_namespace n on n.oid = c.relnamespace
     where n.nspname = 'dbo' and k.contype in ('c', 'f', 'p') and k.conislocal
     order by case k.contype when 'c' then 1 when 'f' then 2 else 3 end, c.relname, k.conname
  loop
    begin
      execute o.stmt;
    exception when dependent_objects_still_exist then
      null;
    end;
  end loop;
end
$$
GO
do $$
declare
  o record;
begin
  for o in
    select format('drop index %I.%I', n.nspname, i.relname) as stmt
      from pg_index x
      join pg_class i on i.oid = x.indexrelid
      join pg_class t on t.oid = x.indrelid
      join pg_namespace n on n.oid = i.relnamespace
     where n.nspname = 'dbo' and t.relkind in ('r', 'p')
       and not exists (select 1 from pg_constraint k where k.conindid = x.indexrelid and k.conrelid = x.indrelid)
       and not exists (select 1 from pg_depend d
                        where d.classid = 'pg_class'::regclass and d.objid = t.oid and d.deptype = 'e')
     order by t.relname, i.relname
  loop
    begin
      execute o.stmt;
    exception when dependent_objects_still_exist then
      null;
    end;
  end loop;
end
$$
GO
-- Views may rest on views and functions, functions on views: passes repeat while one drops
-- something.
do $$
declare
  o record;
  dropped boolean := true;
begin
  while dropped loop
    dropped := false;
    for o in
      select format('drop view %I.%I', n.nspname, c.relname) as stmt
        from pg_class c join pg_namespace n on n.oid = c.relnamespace
       where n.nspname = 'dbo' and c.relkind = 'v'
         and not exists (select 1 from pg_depend d
                          where d.classid = 'pg_class'::regclass and d.objid = c.oid and d.deptype = 'e')
      union all
      select format('drop %s %s', case p.prokind when 'p' then 'procedure' else 'function' end, p.oid::regprocedure)
        from pg_proc p join pg_namespace n on n.oid = p.pronamespace
       where n.nspname = 'dbo' and p.prokind in ('f', 'p')
         and p.proname !~ '^(sp_zuser_|f_zuser_|ft_zuser_)'
         and not exists (select 1 from pg_depend d
                          where d.classid = 'pg_proc'::regclass and d.objid = p.oid and d.deptype = 'e')
    loop
      begin
        execute o.stmt;
        dropped := true;
      exception when dependent_objects_still_exist then
        null;
      end;
    end loop;
  end loop;
end
$$
)sql");
}

// Step 0 makes the schema, so it sorts before every table at step 1. concat_ws skips a null part:
// a table without a primary key gets only its columns, in attnum order. A model table with
// relpersistence 'u' is made unlogged. An existing table is left as it is; columns() brings its
// columns in line.
QString tables()
{
    return withColumns(R"sql(
select sc from (
  select 0 as step, '' as name, 'create schema if not exists dbo' as sc
  union all
  select 1, tbl.relname,
         format(E'create %stable if not exists %s (\n  %s\n)',
                case tbl.relpersistence when 'u' then 'unlogged ' else '' end, tbl.qname,
                concat_ws(E',\n  ',
                          (select string_agg(coldef.def, E',\n  ' order by coldef.attnum)
                             from coldef where coldef.attrelid = tbl.oid),
                          (select format('constraint %I %s', k.conname, pg_get_constraintdef(k.oid))
                             from pg_constraint k where k.conrelid = tbl.oid and k.contype = 'p')))
    from tbl
) s
order by step, name
)sql");
}

// Each row is format('do %L', ...), so the inner block is quoted as one literal and its own quotes
// survive. A missing column is added with its whole definition, and the block returns. Otherwise a
// generated column is left alone. Any other column gets its type cast when format_type differs,
// its identity or default set, and its nulls set. When a plain column becomes an identity, setval
// places the sequence after the largest value: with max 41 it runs setval(..., 42, false), so the
// next row takes 42, and an empty table gives 1.
QString columns()
{
    // One block per column, so that each can look at the column as the database has it.
    return withColumns(R"sql(
select format('do %L', format(E'begin\n'
    '  if not exists (select 1 from pg_attribute where attrelid = %1$L::regclass and attname = %2$L\n'
    '                 and attnum > 0 and not attisdropped) then\n'
    '    alter table %1$s add column %3$s;\n'
    '    return;\n'
    '  end if;\n'
    '%4$s'
    'end', tbl.qname, coldef.attname, coldef.def,
    case when coldef.attgenerated <> '' then '' else
      format(E'  if (select format_type(atttypid, atttypmod) from pg_attribute\n'
             '      where attrelid = %1$L::regclass and attname = %2$L) is distinct from %3$L then\n'
             '    alter table %1$s alter column %2$I type %4$s using %2$I::%3$s;\n'
             '  end if;\n', tbl.qname, coldef.attname, coldef.typ, coldef.typdef)
      || case when coldef.attidentity <> '' then
           format(E'  if (select attidentity from pg_attribute where attrelid = %1$L::regclass and attname = %2$L) = '''' then\n'
                  '    alter table %1$s alter column %2$I drop default;\n'
                  '    alter table %1$s alter column %2$I set not null;\n'
                  '    alter table %1$s alter column %2$I add generated %3$s as identity;\n'
                  '    perform setval(pg_get_serial_sequence(%1$L, %2$L), coalesce((select max(%2$I) from %1$s), 0) + 1, false);\n'
                  '  else\n'
                  '    alter table %1$s alter column %2$I set generated %3$s;\n'
                  '  end if;\n', tbl.qname, coldef.attname, coldef.idkind)
         else
           format(E'  alter table %1$s alter column %2$I drop identity if exists;\n', tbl.qname, coldef.attname)
           || case when coldef.dflt is not null
                   then format(E'  alter table %1$s alter column %2$I set default %3$s;\n', tbl.qname, coldef.attname, coldef.dflt)
                   else format(E'  alter table %1$s alter column %2$I drop default;\n', tbl.qname, coldef.attname) end
         end
      || format(E'  alter table %1$s alter column %2$I %3$s not null;\n', tbl.qname, coldef.attname,
                case when coldef.attnotnull then 'set' else 'drop' end)
    end)) as sc
  from coldef join tbl on tbl.oid = coldef.attrelid
 order by tbl.relname, coldef.attnum
)sql");
}

// Covers primary keys, unique constraints and exclusion constraints. Sorting by contype puts a
// table's primary key ('p') before its unique ('u') and exclusion ('x') constraints.
QString keys()
{
    return constraints("'p', 'u', 'x'", "tbl.relname, k.contype, k.conname");
}

// Indexes that back a constraint are left to keys(). Every other index gives a drop (step 1) and
// its pg_get_indexdef text (step 2). Sorting by table, index name and step keeps each drop just
// before its own create. The drop names dbo because tbl holds only dbo tables, and an index lives
// in its table's schema.
QString indexes()
{
    return withTables(R"sql(
select sc from (
  select tbl.relname, i.relname as iname, 1 as step, format('drop index if exists dbo.%I', i.relname) as sc
    from pg_index x join tbl on tbl.oid = x.indrelid join pg_class i on i.oid = x.indexrelid
   where not exists (select 1 from pg_constraint k where k.conindid = x.indexrelid and k.conrelid = x.indrelid)
  union all
  select tbl.relname, i.relname, 2, pg_get_indexdef(x.indexrelid)
    from pg_index x join tbl on tbl.oid = x.indrelid join pg_class i on i.oid = x.indexrelid
   where not exists (select 1 from pg_constraint k where k.conindid = x.indexrelid and k.conrelid = x.indrelid)
) s
order by relname, iname, step
)sql");
}

// Its file runs after the keys file, since a foreign key needs a unique index on the referenced
// columns.
QString foreignKeys()
{
    return constraints("'f'", "tbl.relname, k.conname");
}

// rest begins with a comma to add ck to the with list. Rows sort by constraint name, then table,
// then step, so each constraint's drop comes before its add. A constraint that is validated in the
// model is added with not valid at step 2 and then validated at step 3.
QString checks()
{
    // Added without reading the rows, as the model's rule for new rows at once; then the
    // rows are checked, as in the model, where a row that breaks it is reported.
    return withTables(R"sql(,
  ck as (
    select k.oid, k.conname, k.convalidated, tbl.relname, tbl.qname
      from pg_constraint k join tbl on tbl.oid = k.conrelid
     where k.contype = 'c' and k.conislocal
  )
select sc from (
  select conname, relname, 1 as step, format('alter table %s drop constraint if exists %I', qname, conname) as sc
    from ck
  union all
  select conname, relname, 2, format('alter table %s add constraint %I %s%s', qname, conname, pg_get_constraintdef(oid),
                                     case when convalidated then ' not valid' else '' end)
    from ck
  union all
  select conname, relname, 3, format('alter table %s validate constraint %I', qname, conname)
    from ck where convalidated
) s
order by conname, relname, step
)sql");
}

// Only views, functions and procedures of dbo that no extension owns take part, with edges only
// between such objects. depth walks the edges: each object starts at 0 and is one more than any
// object it rests on, and lvl takes the largest. For example, a function f resting on nothing gets
// 0, a view b reading f gets 1, and a view a reading b gets 2. The bound n < 1000 stops the
// recursion. The first row (lvl -1) turns check_function_bodies off, and the last row (lvl
// 1000000) resets it.
QString objects()
{
    // An object is placed after every view and function it rests on: a view on what its
    // rule reads, a function on the row types of views it takes or returns and on what a
    // standard body reads. The server allows no cycle among them. Function bodies are not
    // checked while they are made, so their order among themselves does not matter.
    return QString::fromUtf8(R"sql(
with recursive
  obj as (
    select 'pg_class'::regclass as cls, c.oid, c.relname::text as name, 'v'::text as kind
      from pg_class c join pg_namespace n on n.oid = c.relnamespace
     where n.nspname = 'dbo' and c.relkind = 'v'
       and not exists (select 1 from pg_depend d
                        where d.classid = 'pg_class'::regclass and d.objid = c.oid and d.deptype = 'e')
    union all
    select 'pg_proc'::regclass, p.oid, p.proname::text, p.prokind::text
      from pg_proc p join pg_namespace n on n.oid = p.pronamespace
     where n.nspname = 'dbo' and p.prokind in ('f', 'p')
       and not exists (select 1 from pg_depend d
                        where d.classid = 'pg_proc'::regclass and d.objid = p.oid and d.deptype = 'e')
  ),
  dep as (
    select 'pg_class'::regclass as cls, r.ev_class as oid, d.refclassid as rcls, d.refobjid as roid
      from pg_rewrite r join pg_depend d on d.classid = 'pg_rewrite'::regclass and d.objid = r.oid
     where d.refobjid <> r.ev_class
    union all
    select 'pg_proc'::regclass, d.objid, d.refclassid, d.refobjid
      from pg_depend d
     where d.classid = 'pg_proc'::regclass and d.refclassid in ('pg_proc'::regclass, 'pg_class'::regclass)
       and d.refobjid <> d.objid
    union all
    select 'pg_proc'::regclass, d.objid, 'pg_class'::regclass, ty.typrelid
      from pg_depend d join pg_type ty on ty.oid = d.refobjid
     where d.classid = 'pg_proc'::regclass and d.refclassid = 'pg_type'::regclass and ty.typrelid <> 0
  ),
  edge as (
    select distinct dep.cls, dep.oid, dep.rcls, dep.roid
      from dep
      join obj a on a.cls = dep.cls and a.oid = dep.oid
      join obj b on b.cls = dep.rcls and b.oid = dep.roid
  ),
  depth(cls, oid, n) as (
    select cls, oid, 0 from obj
    union
    select e.cls, e.oid, d.n + 1 from edge e join depth d on d.cls = e.rcls and d.oid = e.roid where d.n < 1000
  ),
  placed as (
    select obj.*, (select max(n) from depth where depth.cls = obj.cls and depth.oid = obj.oid) as lvl from obj
  )
select sc from (
  select -1 as lvl, '' as name, 0::oid as oid, 0 as step, 'set check_function_bodies = off' as sc
  union all
  select lvl, name, oid, 1,
         format('do %L', format(E'begin\n  drop %s if exists %s;\nexception when dependent_objects_still_exist then\n  null;\nend',
                                case kind when 'v' then 'view' when 'p' then 'procedure' else 'function' end,
                                case kind when 'v' then oid::regclass::text else oid::regprocedure::text end))
    from placed
  union all
  select lvl, name, oid, 2,
         case kind
           when 'v' then format(E'create or replace view %s%s as\n%s', oid::regclass,
                                (select ' with (' || array_to_string(c.reloptions, ', ') || ')'
                                   from pg_class c where c.oid = placed.oid and c.reloptions is not null),
                                pg_get_viewdef(oid))
           else pg_get_functiondef(oid) end
    from placed
  union all
  select 1000000, '', 0::oid, 0, 'reset check_function_bodies'
) s
order by lvl, name, oid, step
)sql");
}

// For each row of dbo.tbl_forms this gives an update by id, then an insert of that id only when no
// row has it. overriding system value lets the given id go into an identity column. The log flags
// and rep_1 to rep_4 are set only on insert, and a null topic_htm becomes a single space. A last
// row, sorted after every id by nulls last and present only when the table has rows, moves the id
// sequence to the largest id.
QString forms()
{
    return QString::fromUtf8(R"sql(
select sc from (
  select f.id, format(E'update dbo.tbl_forms set form_name = %2$L, sys_name = %3$L, form_typ = %4$L, topic_htm = %5$L where id = %1$s;\n'
                      'insert into dbo.tbl_forms (id, form_name, sys_name, form_typ, log_show, log_edit, log_ins, log_del,'
                      ' rep_1, rep_2, rep_3, rep_4, topic_htm) overriding system value\n'
                      'select %1$s, %2$L, %3$L, %4$L, ''1'', ''1'', ''1'', ''1'', %6$L, %6$L, %6$L, %6$L, %5$L\n'
                      ' where not exists (select 1 from dbo.tbl_forms where id = %1$s)',
                      f.id, f.form_name, f.sys_name, f.form_typ, coalesce(f.topic_htm::text, ' '), ' گزارش ') as sc
    from dbo.tbl_forms f
  union all
  select null, 'select setval(pg_get_serial_sequence(''dbo.tbl_forms'', ''id''), max(id)) from dbo.tbl_forms'
   where exists (select 1 from dbo.tbl_forms)
) s
order by id nulls last
)sql");
}

// Yields one row: an update of the version row, followed by an insert when the table is empty. The
// @ names sit in the query text itself, so the query runs only once they are replaced. @tcompany
// appears only in the comment line.
QString version()
{
    return QString::fromUtf8(R"sql(
-- the version of the database: table @tcompany
select format(E'update dbo.%1$I set %2$I = %3$L;\ninsert into dbo.%1$I (%2$I) select %3$L\n'
              ' where not exists (select 1 from dbo.%1$I)', @tvcompany, @ver, @valer) as sc
)sql");
}

} // namespace schema_scripts
