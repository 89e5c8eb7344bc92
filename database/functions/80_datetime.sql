-- Clock times as text ("hh:mm:ss", 24-hour) and the date-and-time range check of the
-- dormant services.

-- The time a text holds ("h:mm" or "hh:mm:ss"); refuses anything else.
create or replace function dbo.f_pub_time_value(a_time text) returns time
  language plpgsql immutable parallel safe as $$
begin
  if a_time is null or btrim(a_time) !~ '^([01]?[0-9]|2[0-3]):[0-5][0-9](:[0-5][0-9])?$' then
    raise exception using errcode = '22007', message = format('زمان معتبر نیست: %s', coalesce(a_time, 'null'));
  end if;
  return btrim(a_time)::time;
end
$$;

-- The time `a_minutes` minutes later ("+") or earlier ("-"), around the clock past midnight.
create or replace function dbo.f_pub_timechange(a_time text, a_sign text, a_minutes integer) returns varchar(8)
  language plpgsql immutable parallel safe as $$
declare
  v_time time := dbo.f_pub_time_value(a_time);
  -- Whole days drop out first, so no count of minutes can overflow the sum.
  v_shift integer := mod(coalesce(a_minutes, 0), 1440);
begin
  if a_minutes is null then
    raise exception using errcode = '22004', message = 'تعداد دقیقه مشخص نیست';
  end if;
  if a_sign is distinct from '+' and a_sign is distinct from '-' then
    raise exception using errcode = '22023', message = format('علامت باید + یا - باشد: %s', coalesce(a_sign, 'null'));
  end if;
  if a_sign = '-' then
    v_shift := -v_shift;
  end if;
  return to_char(v_time + make_interval(mins => v_shift), 'HH24:MI:SS');
end
$$;

-- Refuses a range whose dates are no Solar Hijri dates, whose times are no clock times, or
-- whose start comes after its end. An empty time stands for the whole day: the start of the
-- first day, the end of the last.
create or replace function dbo.datetime_scope_checheker(a_az_d text, a_ta_d text, a_az_t text, a_ta_t text)
  returns void
  language plpgsql stable as $$
declare
  v_az_t time;
  v_ta_t time;
begin
  if not dbo.f_shamsi_valid(a_az_d) then
    raise exception using errcode = '22007', message = format('تاریخ شروع معتبر نیست: %s', coalesce(a_az_d, ''));
  end if;
  if not dbo.f_shamsi_valid(a_ta_d) then
    raise exception using errcode = '22007', message = format('تاریخ پایان معتبر نیست: %s', coalesce(a_ta_d, ''));
  end if;
  v_az_t := case when dbo.f_blank(a_az_t) then time '00:00:00' else dbo.f_pub_time_value(a_az_t) end;
  v_ta_t := case when dbo.f_blank(a_ta_t) then time '23:59:59' else dbo.f_pub_time_value(a_ta_t) end;
  -- The dates are "yyyy/MM/dd", so their text order is their calendar order.
  if a_az_d > a_ta_d or (a_az_d = a_ta_d and v_az_t > v_ta_t) then
    raise exception using errcode = '22023',
      message = format('شروع بازه (%s %s) بعد از پایان آن (%s %s) است', a_az_d, to_char(v_az_t, 'HH24:MI:SS'),
                       a_ta_d, to_char(v_ta_t, 'HH24:MI:SS'));
  end if;
end
$$;
