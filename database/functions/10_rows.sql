-- Row copy: the line copy of the line-items window, and the copies that derivation makes.

-- Copies one row of a table of schema dbo and returns the new row's key. The table and the
-- key column are looked up in the catalog and only the catalog's own names reach the
-- statement; the key must be a whole-number column with a default (an identity) and a
-- unique index, so exactly one row is copied and the copy gets a new key.
create or replace function dbo.f_row_copy(a_table text, a_id bigint, a_key text) returns bigint
  language plpgsql set search_path = dbo, public as $$
declare
  v_rel oid;
  v_table name;
  v_key name;
  v_keynum smallint;
  v_keytype oid;
  v_has_default boolean;
  v_cols text;
  v_new bigint;
begin
  select c.oid, c.relname into v_rel, v_table
    from pg_catalog.pg_class c
    join pg_catalog.pg_namespace n on n.oid = c.relnamespace
   where n.nspname = 'dbo' and c.relkind = 'r' and c.relname = lower(btrim(a_table));
  if not found then
    raise exception using errcode = '42P01', message = format('جدول %s در بانک اطلاعاتی وجود ندارد', a_table);
  end if;

  select a.attname, a.attnum, a.atttypid, (a.attidentity <> '' or a.atthasdef)
    into v_key, v_keynum, v_keytype, v_has_default
    from pg_catalog.pg_attribute a
   where a.attrelid = v_rel and a.attnum > 0 and not a.attisdropped and a.attname = lower(btrim(a_key));
  if not found then
    raise exception using errcode = '42703', message = format('ستون %s در جدول %s وجود ندارد', a_key, v_table);
  end if;
  if v_keytype not in ('int2'::regtype, 'int4'::regtype, 'int8'::regtype)
     or not v_has_default
     or not exists (select 1 from pg_catalog.pg_index i
                     where i.indrelid = v_rel and i.indisunique and i.indnkeyatts = 1
                       and i.indkey[0] = v_keynum) then
    raise exception using errcode = '22023',
      message = format('ستون %s کلید خودکار و یکتای جدول %s نیست', v_key, v_table);
  end if;

  select string_agg(format('%I', a.attname), ', ' order by a.attnum) into v_cols
    from pg_catalog.pg_attribute a
   where a.attrelid = v_rel and a.attnum > 0 and not a.attisdropped
     and a.attname <> v_key and a.attgenerated = '';
  if v_cols is null then
    raise exception using errcode = '22023', message = format('جدول %s ستونی برای کپی ندارد', v_table);
  end if;

  execute format('insert into dbo.%I (%s) select %s from dbo.%I where %I = $1 returning %I',
                 v_table, v_cols, v_cols, v_table, v_key, v_key)
     into v_new using a_id;
  if v_new is null then
    raise exception using errcode = 'P0002', message = format('ردیف %s در جدول %s یافت نشد', a_id, v_table);
  end if;
  return v_new;
end
$$;

-- The line copy: copies a row and returns its new key. A line of an invoice that may no
-- longer be changed is not copied.
create or replace function dbo.sp_sys_rowcopy(a_table text, a_id integer, a_key text) returns integer
  language plpgsql set search_path = dbo, public as $$
declare
  v_header integer;
begin
  if lower(btrim(a_table)) = 'tbl_page_body' then
    select b.header_id into v_header from dbo.tbl_page_body b where b.id = a_id;
    if found and dbo.f_edit(v_header) = 0 then
      raise exception using errcode = '55000', message = 'این برگه قابلیت حذف و ویرایش ندارد';
    end if;
  end if;
  return dbo.f_row_copy(a_table, a_id, a_key)::integer;
end
$$;
