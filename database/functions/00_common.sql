-- Helpers shared by the procedures: numbers held as text, Solar Hijri dates, the authority's
-- answers as rows, and the lookups that refuse an unknown invoice.

-- The number a text holds, or null when it is empty or not a plain decimal number.
create or replace function dbo.f_num(p_text text) returns numeric
  language sql immutable parallel safe as $$
  select case when btrim(p_text) ~ '^[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)$' then btrim(p_text)::numeric end
$$;

-- True when a text is empty or blank.
create or replace function dbo.f_blank(p_text text) returns boolean
  language sql immutable parallel safe as $$
  select coalesce(btrim(p_text), '') = ''
$$;

-- A number as the program writes it back: no trailing zeros after the decimal point.
create or replace function dbo.f_numtext(p_value numeric) returns text
  language sql immutable parallel safe as $$
  select trim_scale(p_value)::text
$$;

-- Solar Hijri leap years by the 33-year rule that the program's date pickers use.
create or replace function dbo.f_shamsi_leap(p_year integer) returns boolean
  language sql immutable parallel safe as $$
  select mod(p_year, 33) in (1, 5, 9, 13, 17, 22, 26, 30)
$$;

-- The Solar Hijri date text "yyyy/MM/dd" of a day.
create or replace function dbo.f_shamsi(p_day date) returns varchar(10)
  language plpgsql immutable parallel safe as $$
declare
  -- 1403/01/01 fell on 2024-03-20.
  v_year integer := 1403;
  v_rest integer := p_day - date '2024-03-20';
  v_len integer;
  v_month integer;
  v_dom integer;
begin
  if p_day is null then
    return null;
  end if;
  while v_rest < 0 loop
    v_year := v_year - 1;
    v_rest := v_rest + 365 + dbo.f_shamsi_leap(v_year)::integer;
  end loop;
  loop
    v_len := 365 + dbo.f_shamsi_leap(v_year)::integer;
    exit when v_rest < v_len;
    v_rest := v_rest - v_len;
    v_year := v_year + 1;
  end loop;
  -- The first six months have 31 days, the next five 30, the last 29 or 30.
  if v_rest < 186 then
    v_month := v_rest / 31 + 1;
    v_dom := v_rest % 31 + 1;
  else
    v_month := (v_rest - 186) / 30 + 7;
    v_dom := (v_rest - 186) % 30 + 1;
  end if;
  return lpad(v_year::text, 4, '0') || '/' || lpad(v_month::text, 2, '0') || '/' || lpad(v_dom::text, 2, '0');
end
$$;

-- True when a text is a real Solar Hijri date in the form "yyyy/MM/dd".
create or replace function dbo.f_shamsi_valid(p_text text) returns boolean
  language plpgsql immutable parallel safe as $$
declare
  v_year integer;
  v_month integer;
  v_dom integer;
begin
  if p_text is null or p_text !~ '^[0-9]{4}/[0-9]{2}/[0-9]{2}$' then
    return false;
  end if;
  v_year := substr(p_text, 1, 4)::integer;
  v_month := substr(p_text, 6, 2)::integer;
  v_dom := substr(p_text, 9, 2)::integer;
  return v_year > 0 and v_month between 1 and 12 and v_dom >= 1
     and v_dom <= case when v_month <= 6 then 31
                       when v_month <= 11 then 30
                       when dbo.f_shamsi_leap(v_year) then 30
                       else 29 end;
end
$$;

-- Today's Solar Hijri date and the time of day on the server, as the send records hold them.
create or replace function dbo.f_today() returns varchar(10)
  language sql stable as $$ select dbo.f_shamsi(dbo.getdate()::date) $$;
create or replace function dbo.f_now_time() returns varchar(8)
  language sql stable as $$ select to_char(dbo.getdate(), 'HH24:MI:SS')::varchar(8) $$;

-- The authority's answer as JSON; anything else is refused with a clear message.
create or replace function dbo.f_parse_answer(p_answer text) returns json
  language plpgsql immutable as $$
begin
  if p_answer is null or btrim(p_answer) = '' then
    raise exception using errcode = '22023', message = 'پاسخ سامانه خالی است';
  end if;
  begin
    return p_answer::json;
  exception
    when invalid_text_representation then
      raise exception using errcode = '22P02', message = 'پاسخ سامانه JSON معتبر نیست: ' || sqlerrm;
  end;
end
$$;

-- Every member and element of an answer, depth first in the order written, one row each:
-- sath is the depth (1 for the top members), side_param the member name or "[i]", side_val
-- the value of a scalar (null for objects and arrays), masir the path ("result.data[0].uid").
create or replace function dbo.f_json_rows(p_doc json)
  returns table (id integer, sath integer, side_param text, side_val text, masir text)
  language sql immutable as $$
  with recursive node (sort_key, depth, param, val, path) as (
      select array[]::integer[], 0, null::text, p_doc, ''::text
    union all
      select n.sort_key || c.ord, n.depth + 1, c.param, c.val, c.path
        from node n
        cross join lateral (
            select o.ord::integer, o.key, o.value,
                   case when n.path = '' then o.key else n.path || '.' || o.key end
              from json_each(case when json_typeof(n.val) = 'object' then n.val end)
                   with ordinality as o (key, value, ord)
          union all
            select a.ord::integer, '[' || (a.ord - 1) || ']', a.value,
                   n.path || '[' || (a.ord - 1) || ']'
              from json_array_elements(case when json_typeof(n.val) = 'array' then n.val end)
                   with ordinality as a (value, ord)
        ) as c (ord, param, val, path)
  )
  select (row_number() over (order by sort_key))::integer, depth, param,
         case when json_typeof(val) in ('object', 'array') then null else val #>> '{}' end,
         path
    from node
   where depth > 0 or json_typeof(val) not in ('object', 'array')
   order by sort_key
$$;

-- The invoice status that an inquiry answer's status text stands for; null when unknown.
create or replace function dbo.f_answer_status(p_status text) returns integer
  language sql immutable parallel safe as $$
  select case upper(btrim(p_status))
           when 'SUCCESS' then 1
           when 'FAILED' then 3
           when 'NOT_FOUND' then 4
           when 'PENDING' then 6
           when 'IN_PROGRESS' then 6
         end
$$;

-- The invoice header with that id, locked for the caller's change; an unknown id is refused.
create or replace function dbo.f_header_lock(a_id integer) returns dbo.tbl_page_header
  language plpgsql set search_path = dbo, public as $$
declare
  v_row dbo.tbl_page_header;
begin
  select * into v_row from dbo.tbl_page_header h where h.id = a_id for update;
  if not found then
    raise exception using errcode = 'P0002', message = format('برگه با شاخص %s یافت نشد', coalesce(a_id::text, 'null'));
  end if;
  return v_row;
end
$$;

-- 0 when the invoice may no longer be changed or deleted: accepted by the authority,
-- enqueued or pending there (5, 6), settled from the authority's portal (its unique id set to
-- its tax id), or with a send whose outcome is not known yet; 1 otherwise.
create or replace function dbo.f_edit(a_id integer) returns integer
  language plpgsql stable set search_path = dbo, public as $$
declare
  v_status integer;
  v_tax_id text;
  v_u_id text;
begin
  select h.status_id, h.tax_id, h.u_id into v_status, v_tax_id, v_u_id
    from dbo.tbl_page_header h where h.id = a_id;
  if not found then
    raise exception using errcode = 'P0002', message = format('برگه با شاخص %s یافت نشد', coalesce(a_id::text, 'null'));
  end if;
  if v_status in (1, 5, 6) or (not dbo.f_blank(v_tax_id) and v_u_id = v_tax_id) then
    return 0;
  end if;
  if exists (select 1 from dbo.tbl_header_sendes s where s.header_id = a_id and s.send_state = 'unknown') then
    return 0;
  end if;
  return 1;
end
$$;

-- The text searched in the identifier list for a goods identifier as typed: its digits only,
-- with Persian and Arabic-Indic digits read as their Latin forms.
create or replace function dbo.f_fix_adad(p_text text) returns varchar(500)
  language sql immutable parallel safe as $$
  select regexp_replace(translate(coalesce(p_text, ''), '۰۱۲۳۴۵۶۷۸۹٠١٢٣٤٥٦٧٨٩', '01234567890123456789'),
                        '[^0-9]', '', 'g')::varchar(500)
$$;
