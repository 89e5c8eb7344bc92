-- Reference rows of this database version, inserted by sp_set_def (also run from the
-- reference-lists window). The status names belong to the program and are kept exact; the
-- other lists only get the rows they miss, so the user's own edits stay.

create or replace function dbo.sp_set_def() returns void
  language plpgsql set search_path = dbo, public as $$
begin
  insert into dbo.tbl_status (id, status) values
    (0, 'ارسال نشده'),
    (1, 'تایید شده'),
    (2, 'آماده ارسال مجدد'),
    (3, 'رد شده'),
    (4, 'یافت نشد'),
    (5, 'در صف'),
    (6, 'در انتظار')
  on conflict (id) do update set status = excluded.status;

  insert into dbo.tbl_ins (id, noe_work) values
    (1, 'اصلی'),
    (2, 'اصلاحی'),
    (3, 'ابطالی'),
    (4, 'برگشت از فروش')
  on conflict (id) do nothing;

  insert into dbo.tbl_inp (id, olgo) values
    (1, 'فروش'),
    (2, 'فروش ارز'),
    (3, 'صورتحساب طلا، جواهر و پلاتین'),
    (4, 'پیمانکاری'),
    (5, 'قبوض خدماتی'),
    (6, 'بلیت هواپیما'),
    (7, 'صادرات'),
    (8, 'بارنامه')
  on conflict (id) do nothing;

  insert into dbo.tbl_inty (id, noe_inty) values
    (1, 'نوع اول'),
    (2, 'نوع دوم'),
    (3, 'نوع سوم')
  on conflict (id) do nothing;

  insert into dbo.tbl_tob (id, tob) values
    (1, 'حقیقی'),
    (2, 'حقوقی'),
    (3, 'مشارکت مدنی'),
    (4, 'اتباع غیر ایرانی'),
    (5, 'مصرف کننده نهایی')
  on conflict (id) do nothing;

  insert into dbo.tbl_setm (id, ravesh) values
    (1, 'نقدی'),
    (2, 'نسیه'),
    (3, 'نقدی و نسیه')
  on conflict (id) do nothing;

  insert into dbo.tbl_ft (id, ft) values
    (1, 'داخلی'),
    (2, 'خارجی')
  on conflict (id) do nothing;

  insert into dbo.tbl_pmt_pay (id, pmt) values
    (1, 'چک'),
    (2, 'تهاتر'),
    (3, 'وجه نقد'),
    (4, 'پایانه فروش'),
    (5, 'درگاه پرداخت اینترنتی'),
    (6, 'کارت به کارت'),
    (7, 'انتقال بانکی'),
    (8, 'سایر')
  on conflict (id) do nothing;

  -- 1627 is the unit that new lines get.
  insert into dbo.tbl_vahed (id, vahed) values
    (1627, 'عدد')
  on conflict (id) do nothing;

  -- Currencies by their ISO 4217 numeric code and unit.
  insert into dbo.tbl_arz_codes (id, cod, yeka, namer, keshvar)
  select v.id, v.cod, v.yeka, v.namer, v.keshvar
    from (values
            (1, '840', 'USD', 'دلار', 'ایالات متحده آمریکا'),
            (2, '978', 'EUR', 'یورو', 'اتحادیه اروپا'),
            (3, '784', 'AED', 'درهم', 'امارات متحده عربی'),
            (4, '826', 'GBP', 'پوند', 'بریتانیا'),
            (5, '156', 'CNY', 'یوان', 'چین'),
            (6, '949', 'TRY', 'لیر', 'ترکیه'),
            (7, '368', 'IQD', 'دینار', 'عراق'),
            (8, '643', 'RUB', 'روبل', 'روسیه'),
            (9, '392', 'JPY', 'ین', 'ژاپن'),
            (10, '756', 'CHF', 'فرانک', 'سوئیس'),
            (11, '356', 'INR', 'روپیه', 'هند'),
            (12, '682', 'SAR', 'ریال', 'عربستان سعودی'),
            (13, '414', 'KWD', 'دینار', 'کویت'),
            (14, '634', 'QAR', 'ریال', 'قطر'),
            (15, '512', 'OMR', 'ریال', 'عمان'),
            (16, '048', 'BHD', 'دینار', 'بحرین'),
            (17, '971', 'AFN', 'افغانی', 'افغانستان'),
            (18, '586', 'PKR', 'روپیه', 'پاکستان'),
            (19, '944', 'AZN', 'منات', 'جمهوری آذربایجان'),
            (20, '051', 'AMD', 'درام', 'ارمنستان'),
            (21, '981', 'GEL', 'لاری', 'گرجستان'),
            (22, '398', 'KZT', 'تنگه', 'قزاقستان'),
            (23, '934', 'TMT', 'منات', 'ترکمنستان'),
            (24, '124', 'CAD', 'دلار', 'کانادا'),
            (25, '036', 'AUD', 'دلار', 'استرالیا'),
            (26, '752', 'SEK', 'کرون', 'سوئد'),
            (27, '578', 'NOK', 'کرون', 'نروژ'),
            (28, '208', 'DKK', 'کرون', 'دانمارک'),
            (29, '410', 'KRW', 'وون', 'کره جنوبی'),
            (30, '458', 'MYR', 'رینگیت', 'مالزی'),
            (31, '364', 'IRR', 'ریال', 'ایران')
         ) as v (id, cod, yeka, namer, keshvar)
   where not exists (select 1 from dbo.tbl_arz_codes a where a.id = v.id or a.yeka = v.yeka);
  -- Rows added by hand later take ids after these.
  perform setval(pg_get_serial_sequence('dbo.tbl_arz_codes', 'id'),
                 greatest((select max(a.id) from dbo.tbl_arz_codes a), 1));
end
$$;

select dbo.sp_set_def();
