-- Goods and services identifiers (tbl_sstt).

-- Sets an identifier's VAT rate in percent; an identifier with a rate above 0 is taxable.
create or replace function dbo.sp_change_sheanse_vra(a_id integer, a_vra numeric) returns void
  language plpgsql set search_path = dbo, public as $$
begin
  if a_vra is null or a_vra < 0 or a_vra > 100 then
    raise exception using errcode = '22023', message = format('درصد مالیات باید از 0 تا 100 باشد: %s', coalesce(a_vra::text, 'null'));
  end if;
  update dbo.tbl_sstt s set vra = a_vra, mal = a_vra > 0 where s.id = a_id;
  if not found then
    raise exception using errcode = 'P0002', message = format('شناسه کالا با شاخص %s یافت نشد', coalesce(a_id::text, 'null'));
  end if;
end
$$;

-- Stores an identifier read from the identifier workbook. A new identifier is inserted; an
-- identifier already in the list is updated with the workbook's name, type and rate when
-- a_check is 1 and left as it is when a_check is 0.
create or replace function dbo.sp_mal_check_shenase(a_sstid text, a_sstt text, a_noe text, a_vra numeric, a_check integer)
  returns void
  language plpgsql set search_path = dbo, public as $$
declare
  v_sstid text := btrim(a_sstid);
begin
  if coalesce(v_sstid, '') = '' then
    raise exception using errcode = '22023', message = 'شناسه کالا خالی است';
  end if;
  if a_vra is null or a_vra < 0 or a_vra > 100 then
    raise exception using errcode = '22023',
      message = format('درصد مالیات شناسه %s باید از 0 تا 100 باشد: %s', v_sstid, coalesce(a_vra::text, 'null'));
  end if;
  if a_check is null or a_check not in (0, 1) then
    raise exception using errcode = '22023', message = format('مقدار بررسی باید 0 یا 1 باشد: %s', coalesce(a_check::text, 'null'));
  end if;
  if exists (select 1 from dbo.tbl_sstt s where s.sstid = v_sstid) then
    if a_check = 1 then
      update dbo.tbl_sstt s
         set sstt = left(btrim(a_sstt), 500), noe = left(btrim(a_noe), 500), vra = a_vra, mal = a_vra > 0
       where s.sstid = v_sstid;
    end if;
  else
    insert into dbo.tbl_sstt (sstid, mal, sstt, noe, vra)
    values (left(v_sstid, 500), a_vra > 0, left(btrim(a_sstt), 500), left(btrim(a_noe), 500), a_vra);
  end if;
end
$$;
