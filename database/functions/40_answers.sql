-- The authority's answers handed over by the program: each procedure returns the whole
-- answer as rows (id, sath, side_param, side_val, masir); the inquiries also store what the
-- answer says about a send record.

-- The errors and warnings of an answer's entry as messages of send a_ersal_id, in the order
-- written; with a_status also a row naming the status the answer gave. PL/pgSQL keeps its
-- plan for the session.
create or replace function dbo.f_store_messages(a_item json, a_ersal_id integer, a_header_id integer,
                                                a_status text default null) returns void
  language plpgsql set search_path = dbo, public as $$
begin
  insert into dbo.tbl_ersal_payams (ersal_id, param, val, header_id)
  select a_ersal_id, m.param, m.val, a_header_id
    from (select 0 as part, 0::bigint as ord, 'وضعیت' as param, a_status as val
           where a_status is not null
          union all
          select 1, e.ord, left(btrim('خطا ' || coalesce(e.value ->> 'code', '')), 4000),
                 coalesce(e.value ->> 'message', e.value::text)
            from json_array_elements(case when json_typeof(a_item -> 'data' -> 'error') = 'array'
                                          then a_item -> 'data' -> 'error' end)
                 with ordinality as e (value, ord)
          union all
          select 2, w.ord, left(btrim('هشدار ' || coalesce(w.value ->> 'code', '')), 4000),
                 coalesce(w.value ->> 'message', w.value::text)
            from json_array_elements(case when json_typeof(a_item -> 'data' -> 'warning') = 'array'
                                          then a_item -> 'data' -> 'warning' end)
                 with ordinality as w (value, ord)) as m
   order by m.part, m.ord;
end
$$;

-- The inquiry functions before they took the settle time: gone, so that no call is ambiguous
-- in a database brought up to date in place.
drop function if exists dbo.f_store_inquiry(json, integer);
drop function if exists dbo.sp_res_refnumber(text, integer);
drop function if exists dbo.sp_res_uid(text, integer);

-- Stores an inquiry answer on send record a_ersal_id: its errors and warnings become the
-- send's messages and its status the send's status, and the invoice's status follows. The
-- answer's entry for the send is the one with the send's reference number or unique id; a
-- lone entry that names neither is taken as it is. An answer without an entry for the send
-- means not found (4), which never overwrites an earlier definite answer (1, 3 or 6) or its
-- messages. An accepted send (1) is never lowered: a later answer is only added to its
-- messages.
--
-- A send whose outcome was not known is settled here: found, it takes the answer's reference
-- number and status and the invoice its unique id and reference number; not found, it was
-- never enqueued and its record goes, unless its send is still running in a live session or
-- was claimed less than a_settle_seconds ago: the authority's inquiry can lag its queue, so
-- until then the record stays unknown and is inquired again.
create or replace function dbo.f_store_inquiry(a_answer json, a_ersal_id integer, a_settle_seconds integer default 1800)
  returns void
  language plpgsql set search_path = dbo, public as $$
declare
  v_send dbo.tbl_header_sendes;
  v_data json;
  v_item json;
  v_status integer;
  v_ref text;
begin
  select * into v_send from dbo.tbl_header_sendes s where s.id = a_ersal_id for update;
  if not found then
    raise exception using errcode = 'P0002', message = format('ارسال با شاخص %s یافت نشد', a_ersal_id);
  end if;
  v_data := a_answer -> 'result' -> 'data';
  if v_data is null or json_typeof(v_data) <> 'array' then
    raise exception using errcode = '22023', message = 'پاسخ استعلام سامانه فهرست result.data ندارد';
  end if;

  select e.value into v_item
    from json_array_elements(v_data) with ordinality as e (value, ord)
   where (e.value ->> 'referenceNumber') = v_send.ref_id or (e.value ->> 'uid') = v_send.u_id
   order by e.ord
   limit 1;
  if v_item is null and json_array_length(v_data) = 1
     and (v_data -> 0 ->> 'referenceNumber') is null and (v_data -> 0 ->> 'uid') is null then
    v_item := v_data -> 0;
  end if;
  v_status := case when v_item is null then 4 else dbo.f_answer_status(v_item ->> 'status') end;

  if v_send.send_state = 'unknown' then
    if v_status = 4 then
      if v_send.header_id is not null and dbo.f_send_live(v_send.header_id) then
        return;
      end if;
      if v_send.sent_at > now() - make_interval(secs => coalesce(a_settle_seconds, 1800)) then
        return;
      end if;
      delete from dbo.tbl_header_sendes s where s.id = a_ersal_id;
    else
      v_ref := nullif(btrim(v_item ->> 'referenceNumber'), '');
      delete from dbo.tbl_ersal_payams p where p.ersal_id = a_ersal_id;
      perform dbo.f_store_messages(v_item, a_ersal_id, v_send.header_id);
      update dbo.tbl_header_sendes s
         set status_id = coalesce(v_status, 5), ref_id = coalesce(v_ref, s.ref_id), send_state = null
       where s.id = a_ersal_id;
      update dbo.tbl_page_header h
         set u_id = v_send.u_id, ref_id = coalesce(v_ref, h.ref_id)
       where h.id = v_send.header_id and h.status_id is distinct from 1;
    end if;
  elsif v_send.status_id = 1 and v_status is distinct from 1 then
    perform dbo.f_store_messages(v_item, a_ersal_id, v_send.header_id,
                                 coalesce(v_item ->> 'status', 'NOT_FOUND'));
  elsif not (v_status = 4 and v_send.status_id in (1, 3, 6)) then
    delete from dbo.tbl_ersal_payams p where p.ersal_id = a_ersal_id;
    perform dbo.f_store_messages(v_item, a_ersal_id, v_send.header_id);
    update dbo.tbl_header_sendes s set status_id = coalesce(v_status, s.status_id) where s.id = a_ersal_id;
  end if;

  if v_send.header_id is not null then
    perform dbo.sp_set_status(v_send.header_id);
  end if;
end
$$;

-- The fiscal-information answer as rows.
create or replace function dbo.sp_res_token(a_answer text)
  returns table (id integer, sath integer, side_param text, side_val text, masir text)
  language plpgsql set search_path = dbo, public as $$
begin
  return query select * from dbo.f_json_rows(dbo.f_parse_answer(a_answer));
end
$$;

-- Inquiry by reference number: with a send id (not 0) the answer is stored on that send.
create or replace function dbo.sp_res_refnumber(a_answer text, a_ersal_id integer default 0,
                                                a_settle_seconds integer default 1800)
  returns table (id integer, sath integer, side_param text, side_val text, masir text)
  language plpgsql set search_path = dbo, public as $$
declare
  v_doc json := dbo.f_parse_answer(a_answer);
begin
  if coalesce(a_ersal_id, 0) <> 0 then
    perform dbo.f_store_inquiry(v_doc, a_ersal_id, a_settle_seconds);
  end if;
  return query select * from dbo.f_json_rows(v_doc);
end
$$;

-- Inquiry by unique id: the answer has the same shape and is stored the same way.
create or replace function dbo.sp_res_uid(a_answer text, a_ersal_id integer default 0,
                                          a_settle_seconds integer default 1800)
  returns table (id integer, sath integer, side_param text, side_val text, masir text)
  language plpgsql set search_path = dbo, public as $$
begin
  return query select * from dbo.sp_res_refnumber(a_answer, a_ersal_id, a_settle_seconds);
end
$$;

-- National-id inquiry: with an invoice id (not 0) the taxpayer's name in the answer (member
-- "nameTrade", else "name", at any depth) becomes the invoice's inf_coname.
create or replace function dbo.sp_res_shenase_meli(a_answer text, a_id integer default 0)
  returns table (id integer, sath integer, side_param text, side_val text, masir text)
  language plpgsql set search_path = dbo, public as $$
declare
  v_doc json := dbo.f_parse_answer(a_answer);
  v_name text;
begin
  if coalesce(a_id, 0) <> 0 then
    perform dbo.f_header_lock(a_id);
    select btrim(r.side_val) into v_name
      from dbo.f_json_rows(v_doc) r
     where lower(r.side_param) in ('nametrade', 'name') and not dbo.f_blank(r.side_val)
     order by (lower(r.side_param) = 'nametrade') desc, r.id
     limit 1;
    if v_name is not null then
      update dbo.tbl_page_header h set inf_coname = left(v_name, 500) where h.id = a_id;
    end if;
  end if;
  return query select * from dbo.f_json_rows(v_doc);
end
$$;
