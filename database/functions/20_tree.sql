-- The derivation tree: an invoice with the copies, corrections, returns and cancellations
-- derived from it. A root has p_id -1 and is its own tree (tree_id = id); a derived invoice
-- has its source as p_id and the root's id as tree_id.

-- Sets the invoice's p_id and tree_id, and the tree_id of every invoice derived from it.
-- An invoice whose source is missing becomes a root; a chain that leads back to the invoice
-- itself is refused.
create or replace function dbo.sp_set_tree(a_id integer) returns void
  language plpgsql set search_path = dbo, public as $$
declare
  v_row dbo.tbl_page_header;
  v_parent integer;
  v_root integer;
  v_cur integer;
  v_next integer;
  v_seen integer[] := array[]::integer[];
begin
  v_row := dbo.f_header_lock(a_id);
  v_parent := -1;
  v_root := a_id;
  -- An invoice that names itself as its source is a root.
  v_cur := nullif(v_row.p_id, a_id);
  -- Walk up to the root of the source's tree.
  while v_cur is not null and v_cur > 0 and v_cur <> a_id loop
    select h.p_id into v_next from dbo.tbl_page_header h where h.id = v_cur;
    exit when not found;
    if v_cur = any (v_seen) then
      raise exception using errcode = '22023', message = format('شاخه برگه %s به خودش برمی گردد', a_id);
    end if;
    v_seen := v_seen || v_cur;
    if v_parent = -1 then
      v_parent := v_cur;
    end if;
    v_root := v_cur;
    v_cur := v_next;
  end loop;
  if v_cur = a_id then
    raise exception using errcode = '22023', message = format('شاخه برگه %s به خودش برمی گردد', a_id);
  end if;

  update dbo.tbl_page_header h set p_id = v_parent, tree_id = v_root
   where h.id = a_id and (h.p_id is distinct from v_parent or h.tree_id is distinct from v_root);

  with recursive derived (id) as (
      select h.id from dbo.tbl_page_header h where h.p_id = a_id and h.id <> a_id
    union
      select h.id from dbo.tbl_page_header h join derived d on h.p_id = d.id
  )
  update dbo.tbl_page_header h set tree_id = v_root
    from derived d
   where h.id = d.id and h.tree_id is distinct from v_root;
end
$$;

-- Derives a new invoice from an existing one and returns its id. Kinds: "copy" (a new tree),
-- "copy_tree" (in the source's tree), "eslah" (correction, subject 2), "bargasht" (return,
-- subject 4) and "ebtal" (cancellation, subject 3); the last three refer to the source's
-- tax id, which the source must have. The lines are copied; the new invoice has no tax id,
-- unique id, reference number or serial of its own yet and waits to be sent (status 0).
create or replace function dbo.sp_gen_from(a_kind text, a_id integer) returns integer
  language plpgsql set search_path = dbo, public as $$
declare
  v_kind text := lower(btrim(a_kind));
  v_src dbo.tbl_page_header;
  v_new integer;
  v_line record;
  v_new_line integer;
begin
  if v_kind is null or v_kind not in ('copy', 'copy_tree', 'eslah', 'bargasht', 'ebtal') then
    raise exception using errcode = '22023', message = format('نوع ایجاد برگه معتبر نیست: %s', coalesce(a_kind, 'null'));
  end if;
  v_src := dbo.f_header_lock(a_id);
  if v_kind in ('eslah', 'bargasht', 'ebtal') and dbo.f_blank(v_src.tax_id) then
    raise exception using errcode = '55000',
      message = format('برگه %s شناسه مالیاتی (tax_id) ندارد و برگه اصلاحی، برگشتی یا ابطالی به آن ارجاع نمی تواند بدهد', a_id);
  end if;

  v_new := dbo.f_row_copy('tbl_page_header', a_id, 'id');
  update dbo.tbl_page_header h set
      p_id = case when v_kind = 'copy' then -1 else a_id end,
      tree_id = null,
      other_page_id = null,
      tar_log = null,
      zaman_log = null,
      tax_id = null,
      u_id = null,
      ref_id = null,
      inno = null,
      status_id = 0,
      ins_id = case v_kind when 'eslah' then 2 when 'ebtal' then 3 when 'bargasht' then 4 else h.ins_id end,
      ir_taxid = case when v_kind in ('eslah', 'bargasht', 'ebtal') then v_src.tax_id else h.ir_taxid end
   where h.id = v_new;

  for v_line in select b.id from dbo.tbl_page_body b where b.header_id = a_id order by b.id loop
    v_new_line := dbo.f_row_copy('tbl_page_body', v_line.id, 'id');
    update dbo.tbl_page_body b set header_id = v_new where b.id = v_new_line;
  end loop;

  perform dbo.sp_set_tree(v_new);
  return v_new;
end
$$;

-- Deletes an invoice with its lines, send records, messages and findings. The invoices derived
-- from it move up to its source; when it was a root, the oldest of them becomes the root.
create or replace function dbo.sp_del_header(a_id integer) returns void
  language plpgsql set search_path = dbo, public as $$
declare
  v_row dbo.tbl_page_header;
  v_heir integer;
  v_has_parent boolean;
begin
  v_row := dbo.f_header_lock(a_id);
  delete from dbo.tbl_ersal_payams p
   where p.header_id = a_id
      or p.ersal_id in (select s.id from dbo.tbl_header_sendes s where s.header_id = a_id);
  delete from dbo.tbl_header_sendes s where s.header_id = a_id;
  delete from dbo.tbl_debugger d where d.header_id = a_id;
  delete from dbo.tbl_page_body b where b.header_id = a_id;

  select min(h.id) into v_heir from dbo.tbl_page_header h where h.p_id = a_id and h.id <> a_id;
  if v_heir is not null then
    v_has_parent := v_row.p_id > 0 and v_row.p_id <> a_id
                    and exists (select 1 from dbo.tbl_page_header h where h.id = v_row.p_id);
    if v_has_parent then
      update dbo.tbl_page_header h set p_id = v_row.p_id where h.p_id = a_id and h.id <> a_id;
    else
      update dbo.tbl_page_header h set p_id = -1 where h.id = v_heir;
      update dbo.tbl_page_header h set p_id = v_heir where h.p_id = a_id and h.id <> a_id;
    end if;
  end if;

  delete from dbo.tbl_page_header h where h.id = a_id;
  if v_heir is not null and not v_has_parent then
    perform dbo.sp_set_tree(v_heir);
  end if;
end
$$;
