// The field definitions of the data module's datasets: order, types, sizes, display labels,
// workbook levels (Tag), flags and lookups.
#include "foundation/u_dm.h"

using namespace Qt::StringLiterals;

void Tdm::define_tbl_page_header()
{
    Dataset& d = *tbl_page_header;
    {
        FieldDef f = FieldDef::data(u"id"_s, FieldType::Integer, u"شاخص فاکتور"_s, 0, 1);
        f.required = true; f.readOnly = true; f.autoInc = true;
        d.addField(f);
    }
    d.addField(FieldDef::data(u"p_id"_s, FieldType::Integer, u"شاخص سرشاخه"_s, 0, 0));
    d.addField(FieldDef::data(u"tree_id"_s, FieldType::Integer, u"شاخص شاخه"_s, 0, 0));
    d.addField(FieldDef::data(u"other_page_id"_s, FieldType::Integer, u"شاخص دیتابیس های دیگر"_s, 0, 0));
    d.addField(FieldDef::data(u"sand_box"_s, FieldType::Boolean, u"سند باکس"_s, 0, 1));
    d.addField(FieldDef::data(u"tar_log"_s, FieldType::Text, u"تاریخ سعی"_s, 10, 0));
    d.addField(FieldDef::data(u"zaman_log"_s, FieldType::Text, u"زمان سعی"_s, 10, 0));
    d.addField(FieldDef::data(u"ir_taxid"_s, FieldType::WideText, u"ir_tax_id شاخص مرجع"_s, 500, 1));
    d.addField(FieldDef::data(u"tax_id"_s, FieldType::WideText, u"tax_id شاخص سامانه"_s, 500, 1));
    d.addField(FieldDef::data(u"u_id"_s, FieldType::WideText, u"u_id شاخص ارسال"_s, 500, 0));
    d.addField(FieldDef::data(u"ref_id"_s, FieldType::WideText, u"ref_id  رفرنس سامانه"_s, 500, 0));
    d.addField(FieldDef::data(u"status_id"_s, FieldType::Integer, u"status_id وضعیت"_s, 0, 0));
    d.addField(FieldDef::lookup(u"status_lo"_s, u"status وضعیت"_s, 100, tbl_status, u"status_id"_s, u"id"_s, u"status"_s));
    d.addField(FieldDef::data(u"ins_id"_s, FieldType::Integer, u"ins_id موضوع"_s, 0, 1));
    d.addField(FieldDef::lookup(u"ins_lo"_s, u"ins موضوع"_s, 50, tbl_ins, u"ins_id"_s, u"id"_s, u"noe_work"_s));
    d.addField(FieldDef::data(u"inp_id"_s, FieldType::Integer, u"inp_id الگو"_s, 0, 1));
    d.addField(FieldDef::lookup(u"inp_lo"_s, u"inp الگو"_s, 50, tbl_inp, u"inp_id"_s, u"id"_s, u"olgo"_s));
    d.addField(FieldDef::data(u"sherkat_id"_s, FieldType::Integer, u""_s, 0, 0));
    d.addField(FieldDef::lookup(u"co_ersal_lo"_s, u"شرکت ارسال کننده"_s, 100, tbl_sherkat, u"sherkat_id"_s, u"id"_s, u"co_name"_s));
    d.addField(FieldDef::lookup(u"tins_lo"_s, u"شناسه ملی فروشنده tins"_s, 100, tbl_sherkat, u"sherkat_id"_s, u"id"_s, u"co_sehnase_meli"_s));
    d.addField(FieldDef::data(u"inty_id"_s, FieldType::Integer, u"inty_id نوع"_s, 0, 1));
    d.addField(FieldDef::lookup(u"inty_lo"_s, u"inty نوع"_s, 100, tbl_inty, u"inty_id"_s, u"id"_s, u"noe_inty"_s));
    d.addField(FieldDef::data(u"tob_id"_s, FieldType::Integer, u"tob_id  نوع شخص خریدار"_s, 0, 1));
    d.addField(FieldDef::lookup(u"tob_lo"_s, u"tob  نوع شخص خریدار"_s, 50, tbl_tob, u"tob_id"_s, u"id"_s, u"tob"_s));
    d.addField(FieldDef::data(u"tinb"_s, FieldType::WideText, u"tinb شناسه ملی خریدار"_s, 50, 1));
    d.addField(FieldDef::data(u"bid"_s, FieldType::WideText, u"bid کد ملی"_s, 50, 1));
    d.addField(FieldDef::data(u"bpc"_s, FieldType::WideText, u"bpc  کد پستی 10 رقمی"_s, 50, 1));
    {
        FieldDef f = FieldDef::data(u"tarikh"_s, FieldType::Text, u"tarikh تاریخ شمسی صورت"_s, 10, 1);
        f.required = true;
        d.addField(f);
    }
    d.addField(FieldDef::data(u"inf_shomare"_s, FieldType::WideText, u"inf_shomare شماره داخلی"_s, 50, 1));
    d.addField(FieldDef::data(u"inf_sharh"_s, FieldType::WideText, u"شرح کاربر"_s, 200, 1));
    d.addField(FieldDef::data(u"inno"_s, FieldType::WideText, u"inno شماره"_s, 50, 2));
    d.addField(FieldDef::data(u"inf_coname"_s, FieldType::WideText, u"inf_coname  نام شرکت"_s, 500, 1));
    d.addField(FieldDef::data(u"tprdis"_s, FieldType::WideText, u"tprdis جمع"_s, 50, 1));
    d.addField(FieldDef::data(u"tdis"_s, FieldType::WideText, u"tdis تخفیف"_s, 50, 1));
    d.addField(FieldDef::data(u"tadis"_s, FieldType::WideText, u"tadis جمع بعد تخفیف"_s, 50, 1));
    d.addField(FieldDef::data(u"tvam"_s, FieldType::WideText, u"tvam جمع ارزش افزوده"_s, 50, 1));
    d.addField(FieldDef::data(u"todam"_s, FieldType::WideText, u"todam سایر مالیات عوارض"_s, 50, 2));
    d.addField(FieldDef::data(u"tbill"_s, FieldType::WideText, u"tbill مبلغ نهایی"_s, 50, 1));
    d.addField(FieldDef::data(u"setm_id"_s, FieldType::Integer, u"setm_id روش تسویه"_s, 0, 1));
    d.addField(FieldDef::lookup(u"setm_lo"_s, u"setm روش تسویه"_s, 50, tbl_setm, u"setm_id"_s, u"id"_s, u"ravesh"_s));
    d.addField(FieldDef::data(u"cap"_s, FieldType::WideText, u"cap نقد منهای مالیات"_s, 50, 1));
    d.addField(FieldDef::data(u"insp"_s, FieldType::WideText, u"insp بخش نسیه"_s, 50, 1));
    d.addField(FieldDef::data(u"sbc"_s, FieldType::WideText, u"sbc کد شعبه"_s, 50, 2));
    d.addField(FieldDef::data(u"bbc"_s, FieldType::WideText, u"bbc کد شعبه خریدار"_s, 50, 2));
    d.addField(FieldDef::data(u"bpn"_s, FieldType::WideText, u"bpn شماره گذر نامه"_s, 50, 2));
    d.addField(FieldDef::data(u"ft_id"_s, FieldType::Integer, u"ft_id  نوع پرواز"_s, 0, 0));
    d.addField(FieldDef::lookup(u"ft_lo"_s, u"نوع پرواز ft"_s, 50, tbl_ft, u"ft_id"_s, u"id"_s, u"ft"_s));
    d.addField(FieldDef::data(u"scln"_s, FieldType::WideText, u"scln شماره پروانه گمرکی"_s, 50, 2));
    d.addField(FieldDef::data(u"cdcn"_s, FieldType::WideText, u"cdcn   شماره کوتاژ اظهارنامه گمرکی"_s, 50, 2));
    d.addField(FieldDef::data(u"cdcd"_s, FieldType::WideText, u"cdcd  تاریخ کوتاژ اظهارنامه گمرکی"_s, 50, 2));
    d.addField(FieldDef::data(u"scc"_s, FieldType::WideText, u"scc کد گمرک"_s, 50, 2));
    d.addField(FieldDef::data(u"tonw"_s, FieldType::WideText, u"tonw مجموع وزن خالص"_s, 50, 2));
    d.addField(FieldDef::data(u"tocv"_s, FieldType::WideText, u"tocv  مجموع ارزش ارزی گمرکی"_s, 50, 2));
    d.addField(FieldDef::data(u"torv"_s, FieldType::WideText, u"torv  مجموع ارزش ریالی"_s, 50, 2));
    d.addField(FieldDef::data(u"crn"_s, FieldType::WideText, u"crn شناسه یکتای قراردادفروشنده"_s, 50, 2));
    d.addField(FieldDef::data(u"billid"_s, FieldType::WideText, u"billid شماره اشتراک شناسه قبض"_s, 50, 2));
    d.addField(FieldDef::data(u"tvop"_s, FieldType::WideText, u"tvop مجموع سهم مالیات ارزش افزوده"_s, 50, 2));
    d.addField(FieldDef::data(u"Tax17"_s, FieldType::WideText, u"Tax17  مقدار مالیات موضوع ماده 17"_s, 50, 2));
    d.addField(FieldDef::data(u"pey_iinn"_s, FieldType::WideText, u"pey_iinn   شماره سوییچ پرداخت"_s, 50, 2));
    d.addField(FieldDef::data(u"pey_acn"_s, FieldType::WideText, u"pey_acn  شماره پذیرنده فروشگاهی"_s, 50, 2));
    d.addField(FieldDef::data(u"pey_trmn"_s, FieldType::WideText, u"pey_trmn شماره پایانه فروشگاهی"_s, 50, 2));
    d.addField(FieldDef::data(u"pey_trn"_s, FieldType::WideText, u"pey_trn  شماره پیگیری"_s, 50, 2));
    d.addField(FieldDef::data(u"pey_pcn"_s, FieldType::WideText, u"pey_pcn  شماره كارت پرداخت"_s, 50, 2));
    d.addField(FieldDef::data(u"pey_pid"_s, FieldType::WideText, u"pey_pid کد ملی پرداخت کننده"_s, 50, 2));
    d.addField(FieldDef::data(u"pey_pdt"_s, FieldType::WideText, u"pey_pdt تاریخ زمان پرداخت میلادی یونیکسی"_s, 50, 2));
    d.addField(FieldDef::data(u"pey_pv"_s, FieldType::WideText, u"pey_pv  مبلغ پرداخت کارت خوان"_s, 50, 2));
    d.addField(FieldDef::data(u"pey_pmt_id"_s, FieldType::Integer, u"pey_pmt_id  روش پرداخت "_s, 0, 0));
    d.addField(FieldDef::lookup(u"pmt_lo"_s, u"pey_pmt روش پرداخت"_s, 100, tbl_pmt_pay, u"pey_pmt_id"_s, u"id"_s, u"pmt"_s));
    d.addField(FieldDef::data(u"tinc"_s, FieldType::WideText, u"tinc شماره اقتصادی آژانس"_s, 50, 0));
}

void Tdm::define_tbl_page_body()
{
    Dataset& d = *tbl_page_body;
    {
        FieldDef f = FieldDef::data(u"id"_s, FieldType::Integer, u"شاخص"_s, 0, 0);
        f.required = true; f.readOnly = true; f.autoInc = true;
        d.addField(f);
    }
    {
        FieldDef f = FieldDef::data(u"header_id"_s, FieldType::Integer, u"شاخص فاکتور"_s, 0, 1);
        f.required = true;
        d.addField(f);
    }
    d.addField(FieldDef::data(u"inf_item"_s, FieldType::WideText, u"inf_item نام داخلی"_s, 500, 1));
    d.addField(FieldDef::data(u"sstid"_s, FieldType::WideText, u"sstid شناسه کالا"_s, 50, 1));
    d.addField(FieldDef::data(u"sstt"_s, FieldType::WideText, u"sstt نام مالیاتی"_s, 4000, 1));
    d.addField(FieldDef::data(u"am"_s, FieldType::WideText, u"am   تعداد ، مقدار"_s, 50, 1));
    d.addField(FieldDef::data(u"mu_id"_s, FieldType::WideText, u"mu_id واحد "_s, 50, 1));
    d.addField(FieldDef::lookup(u"mu_lo"_s, u"mu واحد "_s, 100, tbl_vahed, u"mu_id"_s, u"id"_s, u"vahed"_s));
    d.addField(FieldDef::data(u"fee"_s, FieldType::WideText, u"fee فی"_s, 50, 1));
    d.addField(FieldDef::data(u"prdis"_s, FieldType::WideText, u"prdis جمع"_s, 50, 1));
    d.addField(FieldDef::data(u"dis"_s, FieldType::WideText, u"dis تخفیف"_s, 50, 1));
    d.addField(FieldDef::data(u"vra"_s, FieldType::WideText, u"vra درصد ارزش افزوده"_s, 50, 1));
    d.addField(FieldDef::data(u"adis"_s, FieldType::WideText, u"adis جمع بعد تخفیف"_s, 50, 1));
    d.addField(FieldDef::data(u"vam"_s, FieldType::WideText, u"vam ارزش افزوده"_s, 50, 1));
    d.addField(FieldDef::data(u"tsstam"_s, FieldType::WideText, u"tsstam مبلغ نهایی"_s, 50, 1));
    d.addField(FieldDef::data(u"cfee"_s, FieldType::WideText, u"cfee میزان ارز"_s, 50, 2));
    d.addField(FieldDef::data(u"cut_id"_s, FieldType::Integer, u"cut_id نوع ارز "_s, 0, 2));
    d.addField(FieldDef::lookup(u"cut_lo"_s, u"cut نوع ارز "_s, 100, tbl_arz_codes, u"cut_id"_s, u"id"_s, u"yeka"_s));
    d.addField(FieldDef::data(u"exr"_s, FieldType::WideText, u"exr نرخ برابری با ریال "_s, 50, 2));
    d.addField(FieldDef::data(u"odt"_s, FieldType::WideText, u"odt سایر مالیات"_s, 50, 2));
    d.addField(FieldDef::data(u"odr"_s, FieldType::WideText, u"odr نرخ سایر مالیات"_s, 50, 2));
    d.addField(FieldDef::data(u"odam"_s, FieldType::WideText, u"odam مبلغ سایر مالیات و عوارض"_s, 50, 2));
    d.addField(FieldDef::data(u"olt"_s, FieldType::WideText, u"olt سایر وجوه قانونی  موضوع"_s, 50, 2));
    d.addField(FieldDef::data(u"olr"_s, FieldType::WideText, u"olr نرخ سایر وجوه قانونی"_s, 50, 0));
    d.addField(FieldDef::data(u"olam"_s, FieldType::WideText, u"olam مبلغ سایر وجوه قانونی"_s, 50, 2));
    d.addField(FieldDef::data(u"consfee"_s, FieldType::WideText, u"consfee اجرت ساخت"_s, 50, 2));
    d.addField(FieldDef::data(u"spro"_s, FieldType::WideText, u"spro سود فروشنده"_s, 50, 2));
    d.addField(FieldDef::data(u"bros"_s, FieldType::WideText, u"bros حق العمل"_s, 50, 2));
    d.addField(FieldDef::data(u"tcpbs"_s, FieldType::WideText, u"tcpbs جمع سود و حق العمل و اجرت"_s, 50, 2));
    d.addField(FieldDef::data(u"cop"_s, FieldType::WideText, u"cop سهم نقد "_s, 50, 2));
    d.addField(FieldDef::data(u"vop"_s, FieldType::WideText, u"vop سهم ارزش افزوده"_s, 50, 2));
    d.addField(FieldDef::data(u"bsrn"_s, FieldType::WideText, u"bsrn شناسه یکتای قرار داد"_s, 50, 2));
    d.addField(FieldDef::data(u"nw"_s, FieldType::WideText, u"nw  وزن خالص بدون بسته بندی"_s, 50, 2));
    d.addField(FieldDef::data(u"ssrv"_s, FieldType::WideText, u"ssrv  ارزش ریالی هر کالا در پروانه گمرکی"_s, 50, 2));
    d.addField(FieldDef::data(u"sscv"_s, FieldType::WideText, u"sscv  ارزش ارزی کالا درپروانه گمرکی "_s, 50, 2));
    d.addField(FieldDef::data(u"pspd"_s, FieldType::WideText, u"مابه تفاوت ارز کارمزد pspd"_s, 50, 0));
    d.addField(FieldDef::data(u"cui"_s, FieldType::Float, u"cui عیار"_s, 0, 0));
}

void Tdm::define_tbl_sherkat()
{
    Dataset& d = *tbl_sherkat;
    {
        FieldDef f = FieldDef::data(u"id"_s, FieldType::Integer, u"شاخص شرکت"_s, 0, 0);
        f.required = true; f.readOnly = true; f.autoInc = true;
        d.addField(f);
    }
    d.addField(FieldDef::data(u"co_sehnase_meli"_s, FieldType::WideText, u"شناسه ملی"_s, 50, 0));
    d.addField(FieldDef::data(u"co_shenase_yekta"_s, FieldType::WideText, u"شناسه یکتا"_s, 50, 0));
    d.addField(FieldDef::data(u"co_name"_s, FieldType::WideText, u"نام شرکت"_s, 500, 0));
    d.addField(FieldDef::data(u"co_privatekey"_s, FieldType::WideText, u"کلید خصوصی"_s, 4000, 0));
    d.addField(FieldDef::data(u"sandbox_shenase_yekta"_s, FieldType::WideText, u"شناسه یکتای سند باکس"_s, 50, 0));
    d.addField(FieldDef::data(u"sandbox_privatekey"_s, FieldType::WideText, u"کلید خصوصی سند باکس"_s, 4000, 0));
    d.addField(FieldDef::data(u"read_timer"_s, FieldType::Integer, u"زمان انتظار ارسال فرمان"_s, 0, 0));
    d.addField(FieldDef::data(u"set_inno"_s, FieldType::Boolean, u"تولید شماره inno"_s, 0, 0));
    d.addField(FieldDef::data(u"set_opt_jason"_s, FieldType::Boolean, u"بهینه سازی جیسون"_s, 0, 0));
    d.addField(FieldDef::data(u"token_ver"_s, FieldType::Currency, u"نسخه توکن"_s, 0, 0));
    d.addField(FieldDef::data(u"set_opt_vals"_s, FieldType::Boolean, u"بهینه سازی مقادیر"_s, 0, 0));
}

void Tdm::define_tbl_debugger()
{
    Dataset& d = *tbl_debugger;
    {
        FieldDef f = FieldDef::data(u"id"_s, FieldType::Integer, u""_s, 0, 0);
        f.required = true; f.readOnly = true; f.autoInc = true;
        d.addField(f);
    }
    {
        FieldDef f = FieldDef::data(u"header_id"_s, FieldType::Integer, u""_s, 0, 0);
        f.required = true;
        d.addField(f);
    }
    {
        FieldDef f = FieldDef::data(u"param"_s, FieldType::WideText, u"پارامتر"_s, 100, 0);
        f.required = true;
        d.addField(f);
    }
    {
        FieldDef f = FieldDef::data(u"val"_s, FieldType::WideText, u"مقدار"_s, 3000, 0);
        f.required = true;
        d.addField(f);
    }
}

void Tdm::define_tbl_header_sendes()
{
    Dataset& d = *tbl_header_sendes;
    {
        FieldDef f = FieldDef::data(u"id"_s, FieldType::Integer, u""_s, 0, 0);
        f.required = true; f.readOnly = true;
        d.addField(f);
    }
    d.addField(FieldDef::data(u"header_id"_s, FieldType::Integer, u""_s, 0, 0));
    d.addField(FieldDef::data(u"u_id"_s, FieldType::WideText, u"شاخص ارسال uid"_s, 100, 0));
    d.addField(FieldDef::data(u"ref_id"_s, FieldType::WideText, u"شاخص ارسال Reference_number"_s, 100, 0));
    d.addField(FieldDef::data(u"status_id"_s, FieldType::Integer, u""_s, 0, 0));
    d.addField(FieldDef::data(u"tarikh"_s, FieldType::Text, u"تاریخ"_s, 10, 0));
    d.addField(FieldDef::data(u"saat"_s, FieldType::Text, u"ساعت"_s, 8, 0));
    d.addField(FieldDef::lookup(u"status"_s, u"وضعیت"_s, 100, tbl_status, u"status_id"_s, u"id"_s, u"status"_s));
}

void Tdm::define_token()
{
    Dataset& d = *token;
    d.addField(FieldDef::data(u"shenase_yekta"_s, FieldType::Text, u"شناسه یکتا"_s, 100, 0));
    d.addField(FieldDef::data(u"pub_key"_s, FieldType::Text, u"کلید عمومی"_s, 5000, 0));
    d.addField(FieldDef::data(u"encryptionKeyId"_s, FieldType::Text, u""_s, 2000, 0));
    d.addField(FieldDef::data(u"timestamp"_s, FieldType::Text, u""_s, 100, 0));
    d.addField(FieldDef::data(u"token"_s, FieldType::Text, u""_s, 5000, 0));
    d.addField(FieldDef::data(u"server_timestamp"_s, FieldType::Text, u""_s, 100, 0));
}

void Tdm::define_reference_lists()
{
    {
        Dataset& d = *tbl_status;
        {
            FieldDef f = FieldDef::data(u"id"_s, FieldType::Integer, u""_s, 0);
            f.required = true;
            d.addField(f);
        }
        {
            FieldDef f = FieldDef::data(u"status"_s, FieldType::WideText, u""_s, 50);
            f.required = true;
            d.addField(f);
        }
    }
    {
        Dataset& d = *tbl_ins;
        {
            FieldDef f = FieldDef::data(u"id"_s, FieldType::Integer, u""_s, 0);
            f.required = true;
            d.addField(f);
        }
        {
            FieldDef f = FieldDef::data(u"noe_work"_s, FieldType::WideText, u"موضوع ins"_s, 500);
            f.required = true;
            d.addField(f);
        }
    }
    {
        Dataset& d = *tbl_inp;
        {
            FieldDef f = FieldDef::data(u"id"_s, FieldType::Integer, u""_s, 0);
            f.required = true;
            d.addField(f);
        }
        {
            FieldDef f = FieldDef::data(u"olgo"_s, FieldType::WideText, u"الگو inp"_s, 500);
            f.required = true;
            d.addField(f);
        }
    }
    {
        Dataset& d = *tbl_setm;
        {
            FieldDef f = FieldDef::data(u"id"_s, FieldType::Integer, u""_s, 0);
            f.required = true;
            d.addField(f);
        }
        {
            FieldDef f = FieldDef::data(u"ravesh"_s, FieldType::WideText, u"روش پرداخت setm"_s, 50);
            f.required = true;
            d.addField(f);
        }
    }
    {
        Dataset& d = *tbl_inty;
        {
            FieldDef f = FieldDef::data(u"id"_s, FieldType::Integer, u""_s, 0);
            f.required = true;
            d.addField(f);
        }
        {
            FieldDef f = FieldDef::data(u"noe_inty"_s, FieldType::WideText, u"نوع ارسال inty"_s, 100);
            f.required = true;
            d.addField(f);
        }
    }
    {
        Dataset& d = *tbl_tob;
        {
            FieldDef f = FieldDef::data(u"id"_s, FieldType::Integer, u""_s, 0);
            f.required = true;
            d.addField(f);
        }
        {
            FieldDef f = FieldDef::data(u"tob"_s, FieldType::WideText, u"نوع خریدار top"_s, 50);
            f.required = true;
            d.addField(f);
        }
    }
    {
        Dataset& d = *tbl_arz_codes;
        {
            FieldDef f = FieldDef::data(u"id"_s, FieldType::Integer, u""_s, 0);
            f.required = true; f.readOnly = true; f.autoInc = true;
            d.addField(f);
        }
        d.addField(FieldDef::data(u"cod"_s, FieldType::WideText, u"کد ارز مالیاتی"_s, 50));
        d.addField(FieldDef::data(u"yeka"_s, FieldType::WideText, u"یکا"_s, 50));
        d.addField(FieldDef::data(u"namer"_s, FieldType::WideText, u"نام"_s, 200));
        d.addField(FieldDef::data(u"keshvar"_s, FieldType::WideText, u"کشور"_s, 200));
    }
    {
        Dataset& d = *tbl_vahed;
        {
            FieldDef f = FieldDef::data(u"id"_s, FieldType::Integer, u""_s, 0);
            f.required = true;
            d.addField(f);
        }
        {
            FieldDef f = FieldDef::data(u"vahed"_s, FieldType::WideText, u"واحد"_s, 200);
            f.required = true;
            d.addField(f);
        }
    }
    {
        Dataset& d = *tbl_ft;
        {
            FieldDef f = FieldDef::data(u"id"_s, FieldType::Integer, u""_s, 0);
            f.required = true;
            d.addField(f);
        }
        d.addField(FieldDef::data(u"ft"_s, FieldType::WideText, u"نوع پرواز"_s, 50));
    }
    {
        Dataset& d = *tbl_pmt_pay;
        {
            FieldDef f = FieldDef::data(u"id"_s, FieldType::Integer, u""_s, 0);
            f.required = true;
            d.addField(f);
        }
        {
            FieldDef f = FieldDef::data(u"pmt"_s, FieldType::WideText, u"روش پرداخت pmt"_s, 500);
            f.required = true;
            d.addField(f);
        }
    }
}
