#pragma once
// Small fixtures of the procedure tests: a company with fiscal ids and keys, and a correct
// invoice with two lines whose arithmetic and totals agree.
#include "tests/database/pg_session.h"

namespace fixture {

using namespace Qt::StringLiterals;

inline int addCompany(PgSession& s, bool setInno = true)
{
    return s.value(u"insert into tbl_sherkat (co_sehnase_meli, co_shenase_yekta, co_name, co_privatekey, "
                   "sandbox_shenase_yekta, sandbox_privatekey, read_timer, set_inno, set_opt_jason, token_ver, "
                   "set_opt_vals) values ('10101010101', 'A1B2C3', 'شرکت آزمون', 'enc1:AAAA', 'S1S2S3', "
                   "'enc1:BBBB', 60, ?, true, 1, true) returning id"_s,
                   {setInno})
        .toInt();
}

// A sale of subject 1, type 1, dated 1403/01/15, with lines 2 x 1000 and 1 x 500 less 100,
// both at 10% VAT.
inline int addInvoice(PgSession& s, int company)
{
    const int id = s.value(u"insert into tbl_page_header (sherkat_id, sand_box, tarikh, ins_id, inp_id, inty_id, "
                           "tob_id, setm_id, tinb, inf_shomare, inf_coname, tprdis, tdis, tadis, tvam, todam, tbill, "
                           "status_id) values (?, false, '1403/01/15', 1, 1, 1, 2, 1, '14000000001', 'F-1', "
                           "'خریدار', '2500', '100', '2400', '240', '0', '2640', 0) returning id"_s,
                           {company})
                       .toInt();
    s.run(u"insert into tbl_page_body (header_id, inf_item, sstid, sstt, am, mu_id, fee, prdis, dis, adis, vra, "
          "vam, tsstam) values "
          "(?, 'کالای یک', '2710000138624', 'کالای مالیاتی یک', '2', '1627', '1000', '2000', '0', '2000', '10', "
          "'200', '2200'), "
          "(?, 'خدمت دو', '2710000138625', 'خدمت مالیاتی دو', '1', '1627', '500', '500', '100', '400', '10', "
          "'40', '440')"_s,
          {id, id});
    s.run(u"select sp_set_tree(?)"_s, {id});
    return id;
}

} // namespace fixture
