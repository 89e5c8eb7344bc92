-- The database version, equal to the version of the program that this create path belongs
-- to. A database of a newer version is refused before anything of this run is kept: the
-- whole run is one transaction, so older functions never replace newer ones.
do $$
begin
  if exists (select 1 from dbo.tbl_pub_options o where btrim(o.ver) > '1403/01/29') then
    raise exception using errcode = '55000',
      message = 'نسخه ی بانک اطلاعاتی از نسخه ی برنامه (1403/01/29) جدیدتر است';
  end if;
end
$$;

update dbo.tbl_pub_options set ver = '1403/01/29';
insert into dbo.tbl_pub_options (ver)
select '1403/01/29' where not exists (select 1 from dbo.tbl_pub_options);
