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
  -- Read backwards down the serial index: one entry, whatever the table's statistics say.
  select btrim(h.inno)::bigint into v_typed
    from dbo.tbl_page_header h
   where h.sherkat_id = v_row.sherkat_id and btrim(h.inno) ~ '^[0-9]{1,18}$'
   order by btrim(h.inno)::bigint desc
   limit 1;
  v_next := greatest(v_last, coalesce(v_typed, 0)) + 1;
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

-- The status an invoice's send records give it: 1 once any send was accepted, when the invoice
-- was settled from the authority's portal (u_id = tax_id) or when it already stands accepted;
-- otherwise the status of the latest send whose outcome is known (5 while it has none).
-- Without such records the status stays as it is: an invoice handed over with a status is
-- never demoted into a resend.
create or replace function dbo.f_decided_status(a_row dbo.tbl_page_header) returns integer
  language plpgsql stable set search_path = dbo, public as $$
declare
  v_status integer;
begin
  if a_row.status_id = 1 or (not dbo.f_blank(a_row.tax_id) and a_row.u_id = a_row.tax_id) then
    return 1;
  end if;
  if exists (select 1 from dbo.tbl_header_sendes s where s.header_id = a_row.id and s.status_id = 1) then
    return 1;
  end if;
  select coalesce(s.status_id, 5) into v_status
    from dbo.tbl_header_sendes s where s.header_id = a_row.id and s.send_state is null
   order by s.id desc limit 1;
  return case when found then v_status else a_row.status_id end;
end
$$;

-- Sets the invoice's status from its send records and returns it. A status that stands
-- already writes nothing (so costs no disk flush); a change is decided again under the row's
-- lock.
create or replace function dbo.sp_set_status(a_id integer) returns integer
  language plpgsql set search_path = dbo, public as $$
declare
  v_row dbo.tbl_page_header;
  v_status integer;
begin
  select * into v_row from dbo.tbl_page_header h where h.id = a_id;
  if found then
    v_status := dbo.f_decided_status(v_row);
    if v_status is not distinct from v_row.status_id then
      return v_status;
    end if;
  end if;
  v_row := dbo.f_header_lock(a_id);
  v_status := dbo.f_decided_status(v_row);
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

-- The claim that makes a send idempotent. A send claims its invoice before the packet goes
-- out: one session at a time, held by a session-level advisory lock (key 1936027236, the
-- invoice id) that ends with the send or with the session, so a workstation that died never
-- blocks the invoice; and with a send record of the unique id it is about to use, marked
-- 'unknown' until the outcome is known.

-- The claim's functions before they took the settle time: gone, so that no call is ambiguous
-- in a database brought up to date in place.
drop function if exists dbo.sp_claim_check(integer);
drop function if exists dbo.sp_unsettled_sends(integer);
drop function if exists dbo.sp_send_start(integer);
drop function if exists dbo.sp_claim_send(integer, text);

-- True while some live session holds the send claim of the invoice. In PL/pgSQL, whose plans
-- a session keeps (an SQL function with its own settings is planned again at every call).
create or replace function dbo.f_send_live(a_id integer) returns boolean
  language plpgsql stable set search_path = dbo, public as $$
begin
  return exists (select 1 from pg_catalog.pg_locks l
                  where l.locktype = 'advisory' and l.granted
                    and l.database = (select d.oid from pg_catalog.pg_database d where d.datname = current_database())
                    and l.classid = 1936027236::oid and l.objid = a_id::oid and l.objsubid = 2);
end
$$;

-- Refuses a send of the invoice with a clear message: accepted (1), enqueued (5) or pending (6)
-- invoices are not sent again, nor one that another session is sending right now, nor one
-- whose enqueue the authority answered "not found" (4) until a_settle_seconds have passed
-- since that enqueue (its inquiry can lag its queue), nor one whose tax id another invoice of
-- its company has already gone out with.
create or replace function dbo.sp_claim_check(a_id integer, a_settle_seconds integer default 1800) returns void
  language plpgsql set search_path = dbo, public as $$
declare
  v_row dbo.tbl_page_header;
  v_enqueued timestamptz;
  v_holder dbo.tbl_page_header;
begin
  select * into v_row from dbo.tbl_page_header h where h.id = a_id;
  if not found then
    raise exception using errcode = 'P0002', message = format('برگه با شاخص %s یافت نشد', coalesce(a_id::text, 'null'));
  end if;
  if v_row.status_id = 1 then
    raise exception using errcode = '55000',
      message = format('برگه %s در سامانه تایید شده است و دوباره ارسال نمی شود', a_id);
  end if;
  if v_row.status_id = 5 then
    raise exception using errcode = '55000',
      message = format('برگه %s در صف سامانه است و تا روشن شدن نتیجه آن دوباره ارسال نمی شود', a_id);
  end if;
  if v_row.status_id = 6 then
    raise exception using errcode = '55000',
      message = format('برگه %s در سامانه در انتظار بررسی است و دوباره ارسال نمی شود؛ نتیجه آن استعلام شود', a_id);
  end if;
  if v_row.status_id = 4 then
    select max(s.sent_at) into v_enqueued from dbo.tbl_header_sendes s
     where s.header_id = a_id and not dbo.f_blank(s.ref_id);
    if v_enqueued > now() - make_interval(secs => coalesce(a_settle_seconds, 1800)) then
      raise exception using errcode = '55000',
        message = format('ارسال پیشین برگه %s هنوز در سامانه روشن نشده است؛ تا %s دقیقه پس از آن ارسال، برگه دوباره ارسال نمی شود',
                         a_id, ceil(coalesce(a_settle_seconds, 1800) / 60.0));
    end if;
  end if;
  if dbo.f_send_live(a_id) then
    raise exception using errcode = '55P03',
      message = format('برگه %s هم اکنون از ایستگاه دیگری در حال ارسال است', a_id);
  end if;
  v_holder := dbo.f_tax_id_holder(v_row);
  if v_holder.id is not null then
    raise exception using errcode = '23505',
      message = format('شناسه مالیاتی %s پیش از این با برگه %s (شماره %s، سریال %s) به سامانه ارسال شده است و برگه %s با آن ارسال نمی شود',
                       btrim(v_row.tax_id), v_holder.id, coalesce(v_holder.inf_shomare, '-'),
                       coalesce(v_holder.inno, '-'), a_id);
  end if;
end
$$;

-- Another invoice of the row's company that has gone out to the authority under the row's tax
-- id (it has a send record, or a status the authority gave it); null when none.
create or replace function dbo.f_tax_id_holder(a_row dbo.tbl_page_header) returns dbo.tbl_page_header
  language plpgsql stable set search_path = dbo, public as $$
declare
  v_holder dbo.tbl_page_header;
begin
  if dbo.f_blank(a_row.tax_id) or a_row.sherkat_id is null then
    return null;
  end if;
  select * into v_holder from dbo.tbl_page_header h
   where h.sherkat_id = a_row.sherkat_id and btrim(h.tax_id) <> ''
     and upper(btrim(h.tax_id)) = upper(btrim(a_row.tax_id)) and h.id <> a_row.id
     and (h.status_id in (1, 3, 4, 5, 6)
          or exists (select 1 from dbo.tbl_header_sendes s where s.header_id = h.id))
   order by h.id
   limit 1;
  return v_holder;
end
$$;

-- How many of the given invoices carry a tax id that another invoice of their company has
-- gone out with.
create or replace function dbo.f_tax_ids_used(a_ids integer[]) returns integer
  language sql stable set search_path = dbo, public as $$
  select count(*)::integer from dbo.tbl_page_header h
   where h.id = any (a_ids) and (dbo.f_tax_id_holder(h)).id is not null
$$;

-- The send records of the invoice whose outcome is not known and whose send has ended (its
-- session finished or died); the next send inquires each by its unique id first.
create or replace function dbo.sp_unsettled_sends(a_id integer, a_settle_seconds integer default 1800)
  returns table (id integer, u_id text)
  language plpgsql set search_path = dbo, public as $$
begin
  perform dbo.sp_claim_check(a_id, a_settle_seconds);
  return query select s.id, s.u_id from dbo.tbl_header_sendes s
                where s.header_id = a_id and s.send_state = 'unknown' order by s.id;
end
$$;

-- What a send of the invoice needs before anything goes out, in one call: refused as
-- sp_claim_check refuses; otherwise the invoice's mode, its company's fiscal id, stored private
-- key and read time-out for that mode (null when the company is missing), and the ids of its
-- send records of unknown outcome (as sp_unsettled_sends lists them), comma-separated.
create or replace function dbo.sp_send_start(a_id integer, a_settle_seconds integer default 1800)
  returns table (sand_box boolean, shenase varchar, pri_key text, read_timer integer, unsettled text)
  language plpgsql set search_path = dbo, public as $$
begin
  perform dbo.sp_claim_check(a_id, a_settle_seconds);
  return query
    select coalesce(h.sand_box, false),
           case when coalesce(h.sand_box, false) then s.sandbox_shenase_yekta else s.co_shenase_yekta end,
           case when coalesce(h.sand_box, false) then s.sandbox_privatekey else s.co_privatekey end,
           s.read_timer,
           (select string_agg(u.id::text, ',' order by u.id) from dbo.tbl_header_sendes u
             where u.header_id = a_id and u.send_state = 'unknown')
      from dbo.tbl_page_header h left join dbo.tbl_sherkat s on s.id = h.sherkat_id
     where h.id = a_id;
end
$$;

-- Stores the unique id a send signs with, and the tax id when the invoice has none, as the
-- header's save would (the tree procedure included).
create or replace function dbo.sp_send_ids(a_id integer, a_u_id text, a_tax_id text) returns void
  language plpgsql set search_path = dbo, public as $$
begin
  perform dbo.f_header_lock(a_id);
  update dbo.tbl_page_header h
     set u_id = a_u_id, tax_id = case when dbo.f_blank(h.tax_id) then a_tax_id else h.tax_id end
   where h.id = a_id;
  perform dbo.sp_set_tree(a_id);
end
$$;

-- Claims the invoice for a send with unique id a_u_id and returns the new send record's id.
-- Refused as sp_claim_check refuses, and while an earlier send of unknown outcome has not been
-- inquired: it may already stand at the authority.
create or replace function dbo.sp_claim_send(a_id integer, a_u_id text, a_settle_seconds integer default 1800)
  returns integer
  language plpgsql set search_path = dbo, public as $$
declare
  v_send integer;
  v_open text;
begin
  if dbo.f_blank(a_u_id) then
    raise exception using errcode = '22023', message = format('شناسه ارسال (u_id) برگه %s خالی است', a_id);
  end if;
  -- The header's row lock queues two claims of one invoice; the second then sees the first's
  -- advisory lock.
  perform dbo.f_header_lock(a_id);
  perform dbo.sp_claim_check(a_id, a_settle_seconds);
  select s.u_id into v_open from dbo.tbl_header_sendes s
   where s.header_id = a_id and s.send_state = 'unknown' order by s.id limit 1;
  if found then
    raise exception using errcode = '55000',
      message = format('نتیجه ارسال پیشین برگه %s با شناسه %s روشن نیست و ممکن است در سامانه ثبت شده باشد؛ نخست استعلام شود',
                       a_id, v_open);
  end if;
  if not pg_try_advisory_lock(1936027236, a_id) then
    raise exception using errcode = '55P03',
      message = format('برگه %s هم اکنون از ایستگاه دیگری در حال ارسال است', a_id);
  end if;
  insert into dbo.tbl_header_sendes (header_id, u_id, ref_id, status_id, tarikh, saat, send_state, send_pid)
  values (a_id, a_u_id, null, null, dbo.f_today(), dbo.f_now_time(), 'unknown', pg_backend_pid())
  returning id into v_send;
  return v_send;
end
$$;

-- Ends this session's claim of the invoice, whatever the outcome.
create or replace function dbo.sp_send_release(a_id integer) returns void
  language plpgsql set search_path = dbo, public as $$
begin
  while exists (select 1 from pg_catalog.pg_locks l
                 where l.pid = pg_backend_pid() and l.locktype = 'advisory'
                   and l.classid = 1936027236::oid and l.objid = a_id::oid and l.objsubid = 2) loop
    perform pg_advisory_unlock(1936027236, a_id);
  end loop;
end
$$;

-- The authority accepted the claimed send: the record gets the reference number and status 5,
-- and so does the invoice, in one transaction, and the claim ends. An accepted invoice (1)
-- stays accepted. A record removed meanwhile is written again, so an accepted send is never lost.
create or replace function dbo.sp_send_accepted(a_id integer, a_send integer, a_u_id text, a_ref_id text)
  returns integer
  language plpgsql set search_path = dbo, public as $$
declare
  v_send integer;
begin
  if dbo.f_blank(a_ref_id) then
    raise exception using errcode = '22023', message = format('شماره مرجع (ref_id) ارسال برگه %s خالی است', a_id);
  end if;
  perform dbo.f_header_lock(a_id);
  update dbo.tbl_header_sendes s
     set ref_id = a_ref_id, status_id = case when s.status_id = 1 then 1 else 5 end,
         send_state = null
   where s.id = a_send and s.header_id = a_id
  returning s.id into v_send;
  if v_send is null then
    insert into dbo.tbl_header_sendes (header_id, u_id, ref_id, status_id, tarikh, saat)
    values (a_id, a_u_id, a_ref_id, 5, dbo.f_today(), dbo.f_now_time())
    returning id into v_send;
  end if;
  update dbo.tbl_page_header h
     set ref_id = a_ref_id, status_id = case when h.status_id = 1 then 1 else 5 end
   where h.id = a_id;
  perform dbo.sp_log(a_id);
  -- The send is over: its claim ends here (the row lock keeps a second claim out until commit).
  perform dbo.sp_send_release(a_id);
  return v_send;
end
$$;

-- The authority refused the claimed send with an error answer: the claim's record goes, and
-- nothing else changes.
create or replace function dbo.sp_send_refused(a_send integer) returns void
  language plpgsql set search_path = dbo, public as $$
begin
  delete from dbo.tbl_header_sendes s where s.id = a_send and s.send_state = 'unknown';
end
$$;
