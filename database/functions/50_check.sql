-- Validation of an invoice before it is sent: the findings go to tbl_debugger.

-- Adds one finding.
create or replace function dbo.f_finding(a_header integer, a_body integer, a_param text, a_val text) returns void
  language sql set search_path = dbo, public as $$
  insert into dbo.tbl_debugger (header_id, body_id, param, val)
  values (a_header, a_body, left(a_param, 100), left(a_val, 3000))
$$;

-- True when two amounts differ by a whole unit or more (smaller gaps are rounding).
create or replace function dbo.f_differs(a_value numeric, a_expected numeric) returns boolean
  language sql immutable parallel safe as $$
  select abs(a_value - a_expected) >= 1
$$;

-- The finding text for an amount that breaks its rule.
create or replace function dbo.f_rule_text(a_param text, a_rule text, a_value numeric, a_expected numeric) returns text
  language sql immutable parallel safe as $$
  select format('%s برابر %s نیست: %s به جای %s', a_param, a_rule, dbo.f_numtext(a_value), dbo.f_numtext(a_expected))
$$;

-- Checks an invoice and replaces its findings; returns their number. Checked: the required
-- codes (present and in their reference lists), the date, the amounts (numbers, present where
-- required), each line's arithmetic, the header totals against the lines, the referenced tax
-- id of a correction, cancellation or return, and the sending company's fiscal id and key.
-- A cancellation carries no amounts, so its amounts and lines are not checked.
create or replace function dbo.sp_check(a_id integer) returns integer
  language plpgsql set search_path = dbo, public as $$
declare
  v dbo.tbl_page_header;
  v_co dbo.tbl_sherkat;
  v_cancel boolean;
  v_line record;
  v_am numeric; v_fee numeric; v_prdis numeric; v_dis numeric; v_adis numeric;
  v_vra numeric; v_vam numeric; v_tsstam numeric; v_odam numeric; v_olam numeric;
  v_sum record;
  v_count integer;
begin
  v := dbo.f_header_lock(a_id);
  delete from dbo.tbl_debugger d where d.header_id = a_id;
  v_cancel := v.ins_id = 3;

  -- Codes.
  insert into dbo.tbl_debugger (header_id, param, val)
  select a_id, c.param,
         case when c.code is null then 'کد درج نشده است'
              else format('کد %s در فهرست %s وجود ندارد', c.code, c.list) end
    from (values
            ('ins_id', v.ins_id, 'tbl_ins', true, exists (select 1 from dbo.tbl_ins r where r.id = v.ins_id)),
            ('inp_id', v.inp_id, 'tbl_inp', true, exists (select 1 from dbo.tbl_inp r where r.id = v.inp_id)),
            ('inty_id', v.inty_id, 'tbl_inty', true, exists (select 1 from dbo.tbl_inty r where r.id = v.inty_id)),
            ('tob_id', v.tob_id, 'tbl_tob', true, exists (select 1 from dbo.tbl_tob r where r.id = v.tob_id)),
            ('setm_id', v.setm_id, 'tbl_setm', not v_cancel, exists (select 1 from dbo.tbl_setm r where r.id = v.setm_id)),
            ('ft_id', v.ft_id, 'tbl_ft', false, exists (select 1 from dbo.tbl_ft r where r.id = v.ft_id)),
            ('pey_pmt_id', v.pey_pmt_id, 'tbl_pmt_pay', false, exists (select 1 from dbo.tbl_pmt_pay r where r.id = v.pey_pmt_id))
         ) as c (param, code, list, required, known)
   where (c.code is null and c.required) or (c.code is not null and not c.known);

  -- Date.
  if dbo.f_blank(v.tarikh) then
    perform dbo.f_finding(a_id, null, 'tarikh', 'تاریخ صورت حساب درج نشده است');
  elsif not dbo.f_shamsi_valid(btrim(v.tarikh)) then
    perform dbo.f_finding(a_id, null, 'tarikh', format('«%s» تاریخ شمسی معتبر به شکل yyyy/MM/dd نیست', v.tarikh));
  end if;

  -- Buyer of a type-one invoice.
  if v.inty_id = 1 and dbo.f_blank(v.tinb) and dbo.f_blank(v.bid) then
    perform dbo.f_finding(a_id, null, 'tinb', 'صورت حساب نوع اول شناسه ملی (tinb) یا کد ملی (bid) خریدار لازم دارد');
  end if;

  -- The invoice that a correction, cancellation or return refers to.
  if v.ins_id in (2, 3, 4) then
    if dbo.f_blank(v.ir_taxid) then
      perform dbo.f_finding(a_id, null, 'ir_taxid', 'صورت حساب اصلاحی، ابطالی یا برگشتی شاخص مرجع (ir_taxid) لازم دارد');
    elsif btrim(v.ir_taxid) = btrim(coalesce(v.tax_id, '')) then
      perform dbo.f_finding(a_id, null, 'ir_taxid', 'شاخص مرجع نمی تواند شناسه مالیاتی خود برگه باشد');
    end if;
  end if;

  -- The sending company's fiscal id and key, for the mode the invoice is sent in.
  if v.sherkat_id is null then
    perform dbo.f_finding(a_id, null, 'sherkat_id', 'شرکت ارسال کننده مشخص نیست');
  else
    select * into v_co from dbo.tbl_sherkat s where s.id = v.sherkat_id;
    if not found then
      perform dbo.f_finding(a_id, null, 'sherkat_id', format('شرکت با شاخص %s یافت نشد', v.sherkat_id));
    elsif coalesce(v.sand_box, false) then
      if dbo.f_blank(v_co.sandbox_shenase_yekta) then
        perform dbo.f_finding(a_id, null, 'sandbox_shenase_yekta', 'شناسه یکتای سند باکس شرکت درج نشده است');
      end if;
      if dbo.f_blank(v_co.sandbox_privatekey) then
        perform dbo.f_finding(a_id, null, 'sandbox_privatekey', 'کلید خصوصی سند باکس شرکت درج نشده است');
      end if;
    else
      if dbo.f_blank(v_co.co_shenase_yekta) then
        perform dbo.f_finding(a_id, null, 'co_shenase_yekta', 'شناسه یکتای حافظه مالیاتی شرکت درج نشده است');
      end if;
      if dbo.f_blank(v_co.co_privatekey) then
        perform dbo.f_finding(a_id, null, 'co_privatekey', 'کلید خصوصی شرکت درج نشده است');
      end if;
    end if;
  end if;

  if v_cancel then
    select count(*)::integer into v_count from dbo.tbl_debugger d where d.header_id = a_id;
    return v_count;
  end if;

  -- Header amounts.
  insert into dbo.tbl_debugger (header_id, param, val)
  select a_id, f.param,
         case when dbo.f_blank(f.txt) then 'مبلغ درج نشده است' else format('«%s» عدد نیست', btrim(f.txt)) end
    from (values ('tprdis', v.tprdis, true), ('tdis', v.tdis, true), ('tadis', v.tadis, true),
                 ('tvam', v.tvam, true), ('todam', v.todam, false), ('tbill', v.tbill, true),
                 ('cap', v.cap, false), ('insp', v.insp, false), ('tonw', v.tonw, false),
                 ('tocv', v.tocv, false), ('torv', v.torv, false), ('tvop', v.tvop, false),
                 ('tax17', v.tax17, false), ('pey_pv', v.pey_pv, false)) as f (param, txt, required)
   where (f.required and dbo.f_blank(f.txt)) or (not dbo.f_blank(f.txt) and dbo.f_num(f.txt) is null);

  if not exists (select 1 from dbo.tbl_page_body b where b.header_id = a_id) then
    perform dbo.f_finding(a_id, null, 'tbl_page_body', 'برگه هیچ ردیف کالا یا خدماتی ندارد');
  end if;

  -- Lines.
  for v_line in
    select b.*, row_number() over (order by b.id) as n
      from dbo.tbl_page_body b where b.header_id = a_id order by b.id
  loop
    if dbo.f_blank(v_line.sstid) then
      perform dbo.f_finding(a_id, v_line.id, 'sstid', format('ردیف %s: شناسه کالا یا خدمت درج نشده است', v_line.n));
    elsif btrim(v_line.sstid) !~ '^[0-9]{13}$' then
      perform dbo.f_finding(a_id, v_line.id, 'sstid', format('ردیف %s: شناسه کالا یا خدمت «%s» 13 رقم نیست', v_line.n, v_line.sstid));
    end if;
    if dbo.f_blank(v_line.sstt) then
      perform dbo.f_finding(a_id, v_line.id, 'sstt', format('ردیف %s: نام مالیاتی کالا یا خدمت درج نشده است', v_line.n));
    end if;
    if dbo.f_blank(v_line.mu_id) then
      perform dbo.f_finding(a_id, v_line.id, 'mu_id', format('ردیف %s: واحد درج نشده است', v_line.n));
    end if;

    insert into dbo.tbl_debugger (header_id, body_id, param, val)
    select a_id, v_line.id, f.param,
           format('ردیف %s: %s', v_line.n,
                  case when dbo.f_blank(f.txt) then 'مقدار درج نشده است' else format('«%s» عدد نیست', btrim(f.txt)) end)
      from (values ('am', v_line.am, true), ('fee', v_line.fee, true), ('prdis', v_line.prdis, true),
                   ('dis', v_line.dis, true), ('adis', v_line.adis, true), ('vra', v_line.vra, true),
                   ('vam', v_line.vam, true), ('tsstam', v_line.tsstam, true),
                   ('cfee', v_line.cfee, false), ('exr', v_line.exr, false), ('odr', v_line.odr, false),
                   ('odam', v_line.odam, false), ('olr', v_line.olr, false), ('olam', v_line.olam, false),
                   ('consfee', v_line.consfee, false), ('spro', v_line.spro, false), ('bros', v_line.bros, false),
                   ('tcpbs', v_line.tcpbs, false), ('cop', v_line.cop, false), ('vop', v_line.vop, false),
                   ('nw', v_line.nw, false), ('ssrv', v_line.ssrv, false), ('sscv', v_line.sscv, false),
                   ('pspd', v_line.pspd, false)) as f (param, txt, required)
     where (f.required and dbo.f_blank(f.txt)) or (not dbo.f_blank(f.txt) and dbo.f_num(f.txt) is null);

    v_am := dbo.f_num(v_line.am); v_fee := dbo.f_num(v_line.fee); v_prdis := dbo.f_num(v_line.prdis);
    v_dis := dbo.f_num(v_line.dis); v_adis := dbo.f_num(v_line.adis); v_vra := dbo.f_num(v_line.vra);
    v_vam := dbo.f_num(v_line.vam); v_tsstam := dbo.f_num(v_line.tsstam);
    v_odam := coalesce(dbo.f_num(v_line.odam), 0); v_olam := coalesce(dbo.f_num(v_line.olam), 0);

    if dbo.f_differs(v_prdis, v_am * v_fee) then
      perform dbo.f_finding(a_id, v_line.id, 'prdis', format('ردیف %s: %s', v_line.n,
        dbo.f_rule_text('prdis', 'am × fee', v_prdis, v_am * v_fee)));
    end if;
    if dbo.f_differs(v_adis, v_prdis - v_dis) then
      perform dbo.f_finding(a_id, v_line.id, 'adis', format('ردیف %s: %s', v_line.n,
        dbo.f_rule_text('adis', 'prdis - dis', v_adis, v_prdis - v_dis)));
    end if;
    if dbo.f_differs(v_vam, v_adis * v_vra / 100) then
      perform dbo.f_finding(a_id, v_line.id, 'vam', format('ردیف %s: %s', v_line.n,
        dbo.f_rule_text('vam', 'adis × vra ÷ 100', v_vam, round(v_adis * v_vra / 100, 4))));
    end if;
    if dbo.f_differs(v_tsstam, v_adis + v_vam + v_odam + v_olam) then
      perform dbo.f_finding(a_id, v_line.id, 'tsstam', format('ردیف %s: %s', v_line.n,
        dbo.f_rule_text('tsstam', 'adis + vam + odam + olam', v_tsstam, v_adis + v_vam + v_odam + v_olam)));
    end if;
  end loop;

  -- Header totals against the lines; a total is compared only when every line's amount is a number.
  select case when bool_and(dbo.f_num(b.prdis) is not null) then sum(dbo.f_num(b.prdis)) end as prdis,
         case when bool_and(dbo.f_num(b.dis) is not null) then sum(dbo.f_num(b.dis)) end as dis,
         case when bool_and(dbo.f_num(b.adis) is not null) then sum(dbo.f_num(b.adis)) end as adis,
         case when bool_and(dbo.f_num(b.vam) is not null) then sum(dbo.f_num(b.vam)) end as vam,
         case when bool_and(dbo.f_blank(b.odam) or dbo.f_num(b.odam) is not null)
               and bool_and(dbo.f_blank(b.olam) or dbo.f_num(b.olam) is not null)
              then sum(coalesce(dbo.f_num(b.odam), 0) + coalesce(dbo.f_num(b.olam), 0)) end as odam,
         case when bool_and(dbo.f_num(b.tsstam) is not null) then sum(dbo.f_num(b.tsstam)) end as tsstam
    into v_sum
    from dbo.tbl_page_body b where b.header_id = a_id;

  insert into dbo.tbl_debugger (header_id, param, val)
  select a_id, t.param, dbo.f_rule_text(t.param, t.rule, t.total, t.expected)
    from (values ('tprdis', dbo.f_num(v.tprdis), v_sum.prdis, 'جمع prdis ردیف ها'),
                 ('tdis', dbo.f_num(v.tdis), v_sum.dis, 'جمع dis ردیف ها'),
                 ('tadis', dbo.f_num(v.tadis), v_sum.adis, 'جمع adis ردیف ها'),
                 ('tvam', dbo.f_num(v.tvam), v_sum.vam, 'جمع vam ردیف ها'),
                 ('todam', coalesce(dbo.f_num(v.todam), case when dbo.f_blank(v.todam) then 0 end),
                           v_sum.odam, 'جمع odam و olam ردیف ها'),
                 ('tbill', dbo.f_num(v.tbill), v_sum.tsstam, 'جمع tsstam ردیف ها')) as t (param, total, expected, rule)
   where dbo.f_differs(t.total, t.expected);

  if dbo.f_differs(dbo.f_num(v.tbill),
                   dbo.f_num(v.tadis) + dbo.f_num(v.tvam) + coalesce(dbo.f_num(v.todam), 0)) then
    perform dbo.f_finding(a_id, null, 'tbill', dbo.f_rule_text('tbill', 'tadis + tvam + todam', dbo.f_num(v.tbill),
      dbo.f_num(v.tadis) + dbo.f_num(v.tvam) + coalesce(dbo.f_num(v.todam), 0)));
  end if;

  select count(*)::integer into v_count from dbo.tbl_debugger d where d.header_id = a_id;
  return v_count;
end
$$;
