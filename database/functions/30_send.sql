-- Numbering, send records and the status decision.

-- Gives the invoice the next serial (inno) of its company and returns it. An invoice that has
-- a serial keeps it, and a company whose switch set_inno is off numbers its invoices itself.
-- The company's counter row stays locked until the caller's transaction ends, so a second
-- workstation numbering at the same time waits and then takes the serial after this one.
-- Serials are decimal digits (which the send reads as hexadecimal, so they stay distinct)
-- and continue after any serial typed by hand.
create or replace function dbo.sp_set_inno(a_id integer) returns varchar
  language plpgsql set search_path = dbo, public as $$
declare
  v_row dbo.tbl_page_header;
  v_switch boolean;
  v_last bigint;
  v_typed bigint;
  v_next bigint;
begin
  v_row := dbo.f_header_lock(a_id);
  if not dbo.f_blank(v_row.inno) then
    return v_row.inno;
  end if;
  if v_row.sherkat_id is null then
    raise exception using errcode = '55000', message = format('شرکت برگه %s مشخص نیست', a_id);
  end if;
  select s.set_inno into v_switch from dbo.tbl_sherkat s where s.id = v_row.sherkat_id;
  if not found then
    raise exception using errcode = 'P0002', message = format('شرکت با شاخص %s یافت نشد', v_row.sherkat_id);
  end if;
  if v_switch is false then
    return v_row.inno;
  end if;

  insert into dbo.tbl_sherkat_inno (sherkat_id, last_inno) values (v_row.sherkat_id, 0)
    on conflict (sherkat_id) do nothing;
  select c.last_inno into v_last from dbo.tbl_sherkat_inno c where c.sherkat_id = v_row.sherkat_id for update;
  select coalesce(max(btrim(h.inno)::bigint), 0) into v_typed
    from dbo.tbl_page_header h
   where h.sherkat_id = v_row.sherkat_id and btrim(h.inno) ~ '^[0-9]{1,18}$';
  v_next := greatest(v_last, v_typed) + 1;
  update dbo.tbl_sherkat_inno c set last_inno = v_next where c.sherkat_id = v_row.sherkat_id;
  update dbo.tbl_page_header h set inno = v_next::text where h.id = a_id;
  return v_next::text;
end
$$;

-- Stamps the invoice's last attempt with the server's Solar Hijri date and time.
create or replace function dbo.sp_log(a_id integer) returns void
  language plpgsql set search_path = dbo, public as $$
begin
  perform dbo.f_header_lock(a_id);
  update dbo.tbl_page_header h set tar_log = dbo.f_today(), zaman_log = dbo.f_now_time() where h.id = a_id;
end
$$;

-- Records an accepted enqueue: a send record with the invoice's unique id and reference
-- number, status 5 (enqueued). Returns the record's id.
create or replace function dbo.sp_add_send(a_id integer) returns integer
  language plpgsql set search_path = dbo, public as $$
declare
  v_row dbo.tbl_page_header;
  v_send integer;
begin
  v_row := dbo.f_header_lock(a_id);
  if dbo.f_blank(v_row.u_id) or dbo.f_blank(v_row.ref_id) then
    raise exception using errcode = '55000',
      message = format('برگه %s شناسه ارسال (u_id) یا شماره مرجع (ref_id) ندارد', a_id);
  end if;
  insert into dbo.tbl_header_sendes (header_id, u_id, ref_id, status_id, tarikh, saat)
  values (a_id, v_row.u_id, v_row.ref_id, 5, dbo.f_today(), dbo.f_now_time())
  returning id into v_send;
  perform dbo.sp_log(a_id);
  return v_send;
end
$$;

-- Sets the invoice's status from its send records and returns it: 1 once any send was
-- accepted or when the invoice was settled from the authority's portal (u_id = tax_id);
-- otherwise the status of the latest send (5 while it has none). Without send records the
-- status stays as it is: an invoice handed over with a status is never demoted into a resend.
create or replace function dbo.sp_set_status(a_id integer) returns integer
  language plpgsql set search_path = dbo, public as $$
declare
  v_row dbo.tbl_page_header;
  v_status integer;
begin
  v_row := dbo.f_header_lock(a_id);
  if not dbo.f_blank(v_row.tax_id) and v_row.u_id = v_row.tax_id then
    v_status := 1;
  elsif exists (select 1 from dbo.tbl_header_sendes s where s.header_id = a_id and s.status_id = 1) then
    v_status := 1;
  else
    select coalesce(s.status_id, 5) into v_status
      from dbo.tbl_header_sendes s where s.header_id = a_id
     order by s.id desc limit 1;
    if not found then
      v_status := v_row.status_id;
    end if;
  end if;
  update dbo.tbl_page_header h set status_id = v_status
   where h.id = a_id and h.status_id is distinct from v_status;
  return v_status;
end
$$;

-- The invoice was found in the authority portal's work folder: its unique id becomes its tax
-- id, which marks it settled, and it is accepted.
create or replace function dbo.sp_set_web_karposhe(a_id integer) returns void
  language plpgsql set search_path = dbo, public as $$
declare
  v_row dbo.tbl_page_header;
begin
  v_row := dbo.f_header_lock(a_id);
  if dbo.f_blank(v_row.tax_id) then
    raise exception using errcode = '55000', message = format('برگه %s شناسه مالیاتی (tax_id) ندارد', a_id);
  end if;
  update dbo.tbl_page_header h set u_id = btrim(v_row.tax_id), tax_id = btrim(v_row.tax_id), status_id = 1
   where h.id = a_id;
  perform dbo.sp_log(a_id);
end
$$;

-- Deletes the invoice's send records and their messages, so that it can be sent afresh
-- (status 2, to send again, when it had been sent or carried a send status). With a_dell_inno
-- 1 the tax serial goes too: the serial and the tax id built from it.
create or replace function dbo.sp_del_sendes(a_id integer, a_dell_inno integer default 0) returns void
  language plpgsql set search_path = dbo, public as $$
declare
  v_row dbo.tbl_page_header;
  v_had_sends boolean;
begin
  if a_dell_inno is null or a_dell_inno not in (0, 1) then
    raise exception using errcode = '22023', message = format('مقدار پاک کردن سریال باید 0 یا 1 باشد: %s', coalesce(a_dell_inno::text, 'null'));
  end if;
  v_row := dbo.f_header_lock(a_id);
  v_had_sends := exists (select 1 from dbo.tbl_header_sendes s where s.header_id = a_id);
  delete from dbo.tbl_ersal_payams p
   where p.header_id = a_id
      or p.ersal_id in (select s.id from dbo.tbl_header_sendes s where s.header_id = a_id);
  delete from dbo.tbl_header_sendes s where s.header_id = a_id;
  update dbo.tbl_page_header h set
      u_id = null,
      ref_id = null,
      status_id = case when v_had_sends or coalesce(h.status_id, 0) not in (0, 2) then 2 else h.status_id end,
      inno = case when a_dell_inno = 1 then null else h.inno end,
      tax_id = case when a_dell_inno = 1 then null else h.tax_id end
   where h.id = a_id;
end
$$;
