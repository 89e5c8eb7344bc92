-- Short messages.

-- Stores one message: the phone number, the text, the device, the direction (1 received,
-- 2 sent), the user and the device's reference.
create or replace function dbo.sp_sms_add(p_shomare varchar, p_matn text, p_device_id bigint,
                                          p_direction integer, p_user_id integer, p_ref varchar)
  returns void
  language plpgsql set search_path = dbo, public as $$
begin
  if p_direction not in (1, 2) then
    raise exception using errcode = '22023', message = 'جهت پيام کوتاه نامعتبر است: ' || coalesce(p_direction::text, 'null');
  end if;
  insert into dbo.tbl_pub_payamkotah (shomare, matn, device_id, direction, user_id, ref)
  values (p_shomare, p_matn, p_device_id, p_direction, p_user_id, p_ref);
end $$;
