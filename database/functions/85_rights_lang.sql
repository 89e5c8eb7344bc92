-- Action log, access rights, bar buttons by user, form captions and the forms' dictionary.

-- Records one action of a user on a form.
create or replace function dbo.sp_sys_logger(a_form_id integer, a_code integer, a_user_id integer,
                                             a_computer varchar, a_win_user varchar, a_sharh varchar)
  returns void language sql set search_path = dbo, public as $$
  insert into dbo.tbl_sys_logger (form_id, act_code, user_id, computer_name, win_user, sharh)
  values (a_form_id, a_code, a_user_id, a_computer, a_win_user, a_sharh);
$$;

-- 1 when the role may perform the action on the form, 0 when it is refused, NULL when no
-- right names it (the caller counts NULL as refused). Form names compare without letter case.
create or replace function dbo.f_acseser(a_form varchar, a_act varchar, a_role integer) returns integer
  language sql stable set search_path = dbo, public as $$
  select case when a.alow then 1 else 0 end
    from dbo.tbl_sys_acses a
   where a.role_id = a_role and lower(a.form_name) = lower(a_form) and a.act = a_act
   limit 1;
$$;

-- The bar buttons the user may use.
create or replace function dbo.ft_pub_paint_but(a_user_id integer) returns table (but varchar)
  language sql stable set search_path = dbo, public as $$
  select b.but from dbo.tbl_sys_user_but b where b.user_id = a_user_id order by b.id;
$$;

-- The form's caption in the language: the dictionary's translation of the form itself, else
-- its caption in the base language, else its name.
create or replace function dbo.f_lang_form_cap(a_form varchar, a_lang integer) returns varchar
  language sql stable set search_path = dbo, public as $$
  select coalesce(
    (select nullif(d.trans, '')
       from dbo.tbl_sys_forms f
       join dbo.tbl_lang_forms d on d.form_id = f.id and d.lang_id = a_lang and lower(d.tname) = lower(f.form_name)
      where lower(f.form_name) = lower(a_form)
      limit 1),
    (select f.form_cap from dbo.tbl_sys_forms f where lower(f.form_name) = lower(a_form) limit 1),
    a_form);
$$;

-- Records a component of a form for the language and marks it seen (passer 1). A new row's
-- translation starts as the designed text, so a form loaded before anyone translates it
-- keeps its texts; a translation already made stays.
create or replace function dbo.sp_lang_form_dict_add(a_lang_id integer, a_form_id integer, a_name varchar,
                                                     a_text varchar, a_class varchar)
  returns void language plpgsql set search_path = dbo, public as $$
begin
  if a_lang_id is null or a_form_id is null or coalesce(a_name, '') = '' then
    raise exception using errcode = '22004', message = 'زبان، فرم و نام جزء لازم است';
  end if;
  insert into dbo.tbl_lang_forms as d (lang_id, form_id, tname, ttext, tclass, trans, passer)
  values (a_lang_id, a_form_id, a_name, a_text, a_class, a_text, 1)
  on conflict (lang_id, form_id, tname)
    do update set ttext = excluded.ttext, tclass = excluded.tclass, passer = 1;
end
$$;
