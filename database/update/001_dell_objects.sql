-- The first update step: drops the views and functions of the schema dbo that the later
-- steps create again, so that a changed result type or argument list is never refused and a
-- function this version no longer has is gone. Tables and their rows stay. The users' own
-- functions (named sp_zuser_..., f_zuser_... or ft_zuser_...) stay, and so does an object
-- that something still depends on: the later steps replace that one in place.
do $$
declare
  o record;
begin
  for o in
    select format('drop view %I.%I', n.nspname, c.relname) as stmt
      from pg_class c join pg_namespace n on n.oid = c.relnamespace
     where n.nspname = 'dbo' and c.relkind = 'v'
    union all
    select format('drop %s %s', case p.prokind when 'p' then 'procedure' else 'function' end,
                  p.oid::regprocedure)
      from pg_proc p join pg_namespace n on n.oid = p.pronamespace
     where n.nspname = 'dbo' and p.prokind in ('f', 'p')
       and p.proname !~ '^(sp_zuser_|f_zuser_|ft_zuser_)'
       and not exists (select 1 from pg_depend d where d.objid = p.oid and d.deptype = 'e')
  loop
    begin
      execute o.stmt;
    exception when dependent_objects_still_exist then
      null;
    end;
  end loop;
end
$$;
