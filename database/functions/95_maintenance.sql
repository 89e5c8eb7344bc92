-- The maintenance of the database, run by the database tool and the main window.

-- The data correction: what can be made again from other rows is made again. An invoice
-- whose source is gone, or that is its own source, becomes a root; so does the lowest id on a
-- chain of sources that runs in a circle; every invoice's tree_id becomes its root's id. The
-- request lists of sessions that have ended are emptied.
create or replace function dbo.sp_sys_fix_data() returns void
  language plpgsql set search_path = dbo, public as $$
declare
  v_loose integer;
begin
  update dbo.tbl_page_header h set p_id = -1
   where h.p_id is distinct from -1
     and (h.p_id is null or h.p_id = h.id
          or not exists (select 1 from dbo.tbl_page_header s where s.id = h.p_id));
  loop
    -- An invoice no root reaches lies on a circle or below one.
    with recursive reached (id) as (
        select h.id from dbo.tbl_page_header h where h.p_id = -1
      union all
        select h.id from dbo.tbl_page_header h join reached r on h.p_id = r.id
    )
    select min(h.id) into v_loose
      from dbo.tbl_page_header h where not exists (select 1 from reached r where r.id = h.id);
    exit when v_loose is null;
    update dbo.tbl_page_header h set p_id = -1 where h.id = v_loose;
  end loop;

  with recursive reached (id, root) as (
      select h.id, h.id from dbo.tbl_page_header h where h.p_id = -1
    union all
      select h.id, r.root from dbo.tbl_page_header h join reached r on h.p_id = r.id
  )
  update dbo.tbl_page_header h set tree_id = r.root
    from reached r
   where h.id = r.id and h.tree_id is distinct from r.root;

  delete from dbo.tbl_pub_request r
   where not exists (select 1 from pg_stat_activity a where a.pid = r.session_pid);
end
$$;

-- The main window's optimisation of the working database: the data correction, then fresh
-- statistics for the planner.
create or replace function dbo.sp_fix_data() returns void
  language plpgsql set search_path = dbo, public as $$
begin
  perform dbo.sp_sys_fix_data();
  analyze;
end
$$;

-- The database's own settings for every client of it, not only this program: its objects
-- found by their bare names, and quoted literals read as they are written.
create or replace function dbo.sp_sql_adv() returns void
  language plpgsql set search_path = dbo, public as $$
begin
  execute format('alter database %I set search_path = dbo, public', current_database());
  execute format('alter database %I set standard_conforming_strings = on', current_database());
end
$$;
