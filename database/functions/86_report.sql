-- The functions reports call: a whole number and a Solar Hijri date written out in Persian
-- words, and the days between two dates and the minutes between two clock times.

-- A number from 1 to 999 in words.
create or replace function dbo.f_numstr_group(p_n integer) returns text
  language plpgsql immutable parallel safe as $$
declare
  v_ones text[] := array['یک', 'دو', 'سه', 'چهار', 'پنج', 'شش', 'هفت', 'هشت', 'نه'];
  v_teens text[] := array['ده', 'یازده', 'دوازده', 'سیزده', 'چهارده', 'پانزده', 'شانزده', 'هفده', 'هجده', 'نوزده'];
  v_tens text[] := array['بیست', 'سی', 'چهل', 'پنجاه', 'شصت', 'هفتاد', 'هشتاد', 'نود'];
  v_hundreds text[] := array['صد', 'دویست', 'سیصد', 'چهارصد', 'پانصد', 'ششصد', 'هفتصد', 'هشتصد', 'نهصد'];
  v_parts text[] := '{}';
  v_rest integer := p_n % 100;
begin
  if p_n >= 100 then
    v_parts := v_parts || v_hundreds[p_n / 100];
  end if;
  if v_rest between 10 and 19 then
    v_parts := v_parts || v_teens[v_rest - 9];
  else
    if v_rest >= 20 then
      v_parts := v_parts || v_tens[v_rest / 10 - 1];
    end if;
    if v_rest % 10 > 0 then
      v_parts := v_parts || v_ones[v_rest % 10];
    end if;
  end if;
  return array_to_string(v_parts, ' و ');
end
$$;

-- A whole number in Persian words: "صفر", "منفی دوازده", "یک هزار و دویست و سی و چهار".
create or replace function dbo.f_numstr(a bigint) returns varchar
  language plpgsql immutable parallel safe as $$
declare
  v_scales text[] := array['', 'هزار', 'میلیون', 'میلیارد', 'تریلیون', 'کوادریلیون', 'کوینتیلیون'];
  -- numeric, so that the smallest bigint has a magnitude too
  v_rest numeric := abs(a::numeric);
  v_parts text[] := '{}';
  v_group integer;
  v_scale integer := 1;
begin
  if a is null then
    return null;
  end if;
  if a = 0 then
    return 'صفر';
  end if;
  while v_rest > 0 loop
    v_group := (v_rest % 1000)::integer;
    if v_group > 0 then
      v_parts := (dbo.f_numstr_group(v_group) || case when v_scale > 1 then ' ' || v_scales[v_scale] else '' end) || v_parts;
    end if;
    v_rest := trunc(v_rest / 1000);
    v_scale := v_scale + 1;
  end loop;
  return case when a < 0 then 'منفی ' else '' end || array_to_string(v_parts, ' و ');
end
$$;

-- A Solar Hijri date in words: "پنجم فروردین یک هزار و چهارصد و سه". An empty text stays empty.
create or replace function dbo.f_tarikhstr(a text) returns varchar
  language plpgsql immutable parallel safe as $$
declare
  v_months text[] := array['فروردین', 'اردیبهشت', 'خرداد', 'تیر', 'مرداد', 'شهریور', 'مهر', 'آبان', 'آذر', 'دی', 'بهمن', 'اسفند'];
  v_day text;
begin
  if a is null then
    return null;
  end if;
  if btrim(a) = '' then
    return '';
  end if;
  if not dbo.f_shamsi_valid(btrim(a)) then
    raise exception using errcode = '22007', message = format('تاریخ معتبر نیست: %s', a);
  end if;
  v_day := dbo.f_numstr(substr(btrim(a), 9, 2)::bigint);
  -- Ordinals: سه becomes سوم, سی takes "ام" after a zero-width non-joiner, the rest take "م".
  v_day := case when v_day like '%سه' then left(v_day, -2) || 'سوم'
                when v_day like '%سی' then v_day || chr(8204) || 'ام'
                else v_day || 'م' end;
  return v_day || ' ' || v_months[substr(btrim(a), 6, 2)::integer] || ' ' || dbo.f_numstr(substr(btrim(a), 1, 4)::bigint);
end
$$;

-- The day number of a Solar Hijri date (1 for 0001/01/01), by the calendar's 33-year rule.
create or replace function dbo.f_shamsi_daynum(p_text text) returns integer
  language plpgsql immutable parallel safe as $$
declare
  v_year integer;
  v_month integer;
  v_day integer;
  v_before integer;
begin
  if not dbo.f_shamsi_valid(p_text) then
    raise exception using errcode = '22007', message = format('تاریخ معتبر نیست: %s', coalesce(p_text, 'null'));
  end if;
  v_year := substr(p_text, 1, 4)::integer;
  v_month := substr(p_text, 6, 2)::integer;
  v_day := substr(p_text, 9, 2)::integer;
  v_before := v_year - 1;
  return 365 * v_before + 8 * (v_before / 33)
       + (select count(*)::integer from unnest(array[1, 5, 9, 13, 17, 22, 26, 30]) r where r <= v_before % 33)
       + case when v_month <= 6 then (v_month - 1) * 31 else 186 + (v_month - 7) * 30 end + v_day;
end
$$;

-- The days from the first date to the second (negative when the second comes first).
create or replace function dbo.f_datebettween(a text, b text) returns integer
  language sql immutable parallel safe as $$
  select dbo.f_shamsi_daynum(btrim(b)) - dbo.f_shamsi_daynum(btrim(a))
$$;

-- The whole minutes from the first clock time to the second (negative when the second comes
-- first), seconds counted before the minutes are cut.
create or replace function dbo.f_timebettween(a text, b text) returns integer
  language sql immutable parallel safe as $$
  select trunc(extract(epoch from dbo.f_pub_time_value(b) - dbo.f_pub_time_value(a)) / 60)::integer
$$;
