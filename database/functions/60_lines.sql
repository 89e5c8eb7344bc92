-- Merge of invoice lines.

-- Merges the lines listed in tbl_pub_request for user 0 by this session into the first of
-- them (the first listed): quantities and amounts are summed into it, its unit price becomes
-- the summed price over the summed quantity (unchanged when all prices were equal), its
-- descriptive fields and rates stay, and the other lines are deleted. The lines must belong
-- to one invoice that may still be changed. The request rows are consumed.
create or replace function dbo.sp_riz_tajmi_1() returns void
  language plpgsql set search_path = dbo, public as $$
declare
  v_ids integer[];
  v_first integer;
  v_headers integer;
  v_header integer;
  v_missing integer;
  v_field text;
  v_bad record;
  v_am numeric;
  v_prdis numeric;
  v_fees integer;
  -- Amounts that add up when lines are merged; rates, prices and texts do not.
  c_summed constant text[] := array['am', 'prdis', 'dis', 'adis', 'vam', 'tsstam', 'odam', 'olam',
                                    'consfee', 'spro', 'bros', 'tcpbs', 'cop', 'vop', 'nw', 'ssrv', 'sscv'];
  v_sums jsonb := '{}';
  v_total numeric;
  v_any boolean;
begin
  select array_agg(r.ids order by r.first_id) into v_ids
    from (select q.ids, min(q.id) as first_id
            from dbo.tbl_pub_request q
           where q.user_id = 0 and q.session_pid = pg_backend_pid() and q.ids is not null
           group by q.ids) as r;
  if v_ids is null then
    raise exception using errcode = '22023', message = 'هیچ ردیفی برای تجمیع انتخاب نشده است';
  end if;
  v_first := v_ids[1];

  select count(*) into v_missing from unnest(v_ids) as u (id)
   where not exists (select 1 from dbo.tbl_page_body b where b.id = u.id);
  if v_missing > 0 then
    raise exception using errcode = 'P0002', message = format('%s ردیف انتخاب شده یافت نشد', v_missing);
  end if;
  select count(distinct b.header_id), min(b.header_id) into v_headers, v_header
    from dbo.tbl_page_body b where b.id = any (v_ids);
  if v_headers > 1 then
    raise exception using errcode = '22023', message = 'ردیف های انتخاب شده از یک برگه نیستند';
  end if;
  perform dbo.f_header_lock(v_header);
  if dbo.f_edit(v_header) = 0 then
    raise exception using errcode = '55000', message = 'این برگه قابلیت حذف و ویرایش ندارد';
  end if;

  if array_length(v_ids, 1) > 1 then
    foreach v_field in array c_summed loop
      select b.id, b.v into v_bad
        from (select x.id, to_jsonb(x) ->> v_field as v from dbo.tbl_page_body x where x.id = any (v_ids)) as b
       where not dbo.f_blank(b.v) and dbo.f_num(b.v) is null
       limit 1;
      if found then
        raise exception using errcode = '22023',
          message = format('مقدار %s ردیف %s عدد نیست: «%s»', v_field, v_bad.id, v_bad.v);
      end if;
      select sum(dbo.f_num(to_jsonb(x) ->> v_field)), bool_or(not dbo.f_blank(to_jsonb(x) ->> v_field))
        into v_total, v_any
        from dbo.tbl_page_body x where x.id = any (v_ids);
      if v_any then
        v_sums := v_sums || jsonb_build_object(v_field, dbo.f_numtext(v_total));
      end if;
    end loop;

    update dbo.tbl_page_body b set
        am = coalesce(v_sums ->> 'am', b.am),
        prdis = coalesce(v_sums ->> 'prdis', b.prdis),
        dis = coalesce(v_sums ->> 'dis', b.dis),
        adis = coalesce(v_sums ->> 'adis', b.adis),
        vam = coalesce(v_sums ->> 'vam', b.vam),
        tsstam = coalesce(v_sums ->> 'tsstam', b.tsstam),
        odam = coalesce(v_sums ->> 'odam', b.odam),
        olam = coalesce(v_sums ->> 'olam', b.olam),
        consfee = coalesce(v_sums ->> 'consfee', b.consfee),
        spro = coalesce(v_sums ->> 'spro', b.spro),
        bros = coalesce(v_sums ->> 'bros', b.bros),
        tcpbs = coalesce(v_sums ->> 'tcpbs', b.tcpbs),
        cop = coalesce(v_sums ->> 'cop', b.cop),
        vop = coalesce(v_sums ->> 'vop', b.vop),
        nw = coalesce(v_sums ->> 'nw', b.nw),
        ssrv = coalesce(v_sums ->> 'ssrv', b.ssrv),
        sscv = coalesce(v_sums ->> 'sscv', b.sscv)
     where b.id = v_first;

    select count(distinct dbo.f_num(b.fee)) into v_fees from dbo.tbl_page_body b where b.id = any (v_ids);
    v_am := dbo.f_num(v_sums ->> 'am');
    v_prdis := dbo.f_num(v_sums ->> 'prdis');
    if v_fees > 1 and v_am is not null and v_am <> 0 and v_prdis is not null then
      update dbo.tbl_page_body b set fee = dbo.f_numtext(round(v_prdis / v_am, 8)) where b.id = v_first;
    end if;

    delete from dbo.tbl_page_body b where b.id = any (v_ids) and b.id <> v_first;
  end if;

  delete from dbo.tbl_pub_request q where q.user_id = 0 and q.session_pid = pg_backend_pid();
end
$$;
