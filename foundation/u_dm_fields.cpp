// The field definitions of the data module's datasets, in the order grids and the invoice
// workbook show them: name, type, display label, size, workbook level (Tag), flags, and for
// lookup fields the dataset, key and column they show.
#include "foundation/u_dm.h"

namespace {

// Bit values that rows OR together in their flags column; each is a distinct power of two, so
// define() can test each bit on its own. For example, Req | RO | Auto gives 7, and 7 & Secret is
// 0.
enum Flag { Req = 1,
            RO = 2,
            Auto = 4,
            Secret = 8 };
// Short aliases that keep each table row on one line; Money is the Currency type, used here only
// for token_ver.
constexpr FieldType Int = FieldType::Integer, WText = FieldType::WideText, Text = FieldType::Text,
                    Bool = FieldType::Boolean, Money = FieldType::Currency, Real = FieldType::Float;

// One row of a field table. The first six members are given in every row. The last four default to
// null, so a row with only six values is a plain data field and a row that names a source dataset
// is a lookup.
struct FieldSpec {
    const char16_t* name;
    FieldType type;
    const char16_t* label;
    // In every row shown, non-text types (Int, Bool, Real, Money) carry 0 here, and text types
    // carry a positive size.
    int size;
    int tag;
    int flags;
    // A pointer to a Tdm member, not to a dataset. define() reads the member's value from the Tdm
    // it is given at the time it runs.
    Dataset* Tdm::*lookupSource = nullptr;
    // The field of this same dataset whose value is matched. For status_lo it is status_id,
    // matched against tbl_status.id to show tbl_status.status.
    const char16_t* keyField = nullptr;
    const char16_t* lookupKey = nullptr;
    const char16_t* lookupResult = nullptr;
};
// Each lookup row here names its id field (status_id, ins_id, and so on), and that field must also
// be a row of this table. sherkat_id feeds two lookups, co_ersal_lo and tins_lo, which read
// different columns of the same tbl_sherkat row.
const FieldSpec k_tbl_page_header[] = {
    {u"id", Int, u"شاخص فاکتور", 0, 1, Req | RO | Auto},
    {u"p_id", Int, u"شاخص سرشاخه", 0, 0, 0},
    {u"tree_id", Int, u"شاخص شاخه", 0, 0, 0},
    {u"other_page_id", Int, u"شاخص دیتابیس های دیگر", 0, 0, 0},
    {u"sand_box", Bool, u"سند باکس", 0, 1, 0},
    {u"tar_log", Text, u"تاریخ سعی", 10, 0, 0},
    {u"zaman_log", Text, u"زمان سعی", 10, 0, 0},
    {u"ir_taxid", WText, u"ir_tax_id شاخص مرجع", 500, 1, 0},
    {u"tax_id", WText, u"tax_id شاخص سامانه", 500, 1, 0},
    {u"u_id", WText, u"u_id شاخص ارسال", 500, 0, 0},
    {u"ref_id", WText, u"ref_id  رفرنس سامانه", 500, 0, 0},
    {u"status_id", Int, u"status_id وضعیت", 0, 0, 0},
    {u"status_lo", WText, u"status وضعیت", 100, 0, 0, &Tdm::tbl_status, u"status_id", u"id", u"status"},
    {u"ins_id", Int, u"ins_id موضوع", 0, 1, 0},
    {u"ins_lo", WText, u"ins موضوع", 50, 0, 0, &Tdm::tbl_ins, u"ins_id", u"id", u"noe_work"},
    {u"inp_id", Int, u"inp_id الگو", 0, 1, 0},
    {u"inp_lo", WText, u"inp الگو", 50, 0, 0, &Tdm::tbl_inp, u"inp_id", u"id", u"olgo"},
    {u"sherkat_id", Int, u"", 0, 0, 0},
    {u"co_ersal_lo", WText, u"شرکت ارسال کننده", 100, 0, 0, &Tdm::tbl_sherkat, u"sherkat_id", u"id", u"co_name"},
    {u"tins_lo", WText, u"شناسه ملی فروشنده tins", 100, 0, 0, &Tdm::tbl_sherkat, u"sherkat_id", u"id", u"co_sehnase_meli"},
    {u"inty_id", Int, u"inty_id نوع", 0, 1, 0},
    {u"inty_lo", WText, u"inty نوع", 100, 0, 0, &Tdm::tbl_inty, u"inty_id", u"id", u"noe_inty"},
    {u"tob_id", Int, u"tob_id  نوع شخص خریدار", 0, 1, 0},
    {u"tob_lo", WText, u"tob  نوع شخص خریدار", 50, 0, 0, &Tdm::tbl_tob, u"tob_id", u"id", u"tob"},
    {u"tinb", WText, u"tinb شناسه ملی خریدار", 50, 1, 0},
    {u"bid", WText, u"bid کد ملی", 50, 1, 0},
    {u"bpc", WText, u"bpc  کد پستی 10 رقمی", 50, 1, 0},
    {u"tarikh", Text, u"tarikh تاریخ شمسی صورت", 10, 1, Req},
    {u"inf_shomare", WText, u"inf_shomare شماره داخلی", 50, 1, 0},
    {u"inf_sharh", WText, u"شرح کاربر", 200, 1, 0},
    {u"inno", WText, u"inno شماره", 50, 2, 0},
    {u"inf_coname", WText, u"inf_coname  نام شرکت", 500, 1, 0},
    {u"tprdis", WText, u"tprdis جمع", 50, 1, 0},
    {u"tdis", WText, u"tdis تخفیف", 50, 1, 0},
    {u"tadis", WText, u"tadis جمع بعد تخفیف", 50, 1, 0},
    {u"tvam", WText, u"tvam جمع ارزش افزوده", 50, 1, 0},
    {u"todam", WText, u"todam سایر مالیات عوارض", 50, 2, 0},
    {u"tbill", WText, u"tbill مبلغ نهایی", 50, 1, 0},
    {u"setm_id", Int, u"setm_id روش تسویه", 0, 1, 0},
    {u"setm_lo", WText, u"setm روش تسویه", 50, 0, 0, &Tdm::tbl_setm, u"setm_id", u"id", u"ravesh"},
    {u"cap", WText, u"cap نقد منهای مالیات", 50, 1, 0},
    {u"insp", WText, u"insp بخش نسیه", 50, 1, 0},
    {u"sbc", WText, u"sbc کد شعبه", 50, 2, 0},
    {u"bbc", WText, u"bbc کد شعبه خریدار", 50, 2, 0},
    {u"bpn", WText, u"bpn شماره گذر نامه", 50, 2, 0},
    {u"ft_id", Int, u"ft_id  نوع پرواز", 0, 0, 0},
    {u"ft_lo", WText, u"نوع پرواز ft", 50, 0, 0, &Tdm::tbl_ft, u"ft_id", u"id", u"ft"},
    {u"scln", WText, u"scln شماره پروانه گمرکی", 50, 2, 0},
    {u"cdcn", WText, u"cdcn   شماره کوتاژ اظهارنامه گمرکی", 50, 2, 0},
    {u"cdcd", WText, u"cdcd  تاریخ کوتاژ اظهارنامه گمرکی", 50, 2, 0},
    {u"scc", WText, u"scc کد گمرک", 50, 2, 0},
    {u"tonw", WText, u"tonw مجموع وزن خالص", 50, 2, 0},
    {u"tocv", WText, u"tocv  مجموع ارزش ارزی گمرکی", 50, 2, 0},
    {u"torv", WText, u"torv  مجموع ارزش ریالی", 50, 2, 0},
    {u"crn", WText, u"crn شناسه یکتای قراردادفروشنده", 50, 2, 0},
    {u"billid", WText, u"billid شماره اشتراک شناسه قبض", 50, 2, 0},
    {u"tvop", WText, u"tvop مجموع سهم مالیات ارزش افزوده", 50, 2, 0},
    {u"Tax17", WText, u"Tax17  مقدار مالیات موضوع ماده 17", 50, 2, 0},
    {u"pey_iinn", WText, u"pey_iinn   شماره سوییچ پرداخت", 50, 2, 0},
    {u"pey_acn", WText, u"pey_acn  شماره پذیرنده فروشگاهی", 50, 2, 0},
    {u"pey_trmn", WText, u"pey_trmn شماره پایانه فروشگاهی", 50, 2, 0},
    {u"pey_trn", WText, u"pey_trn  شماره پیگیری", 50, 2, 0},
    {u"pey_pcn", WText, u"pey_pcn  شماره كارت پرداخت", 50, 2, 0},
    {u"pey_pid", WText, u"pey_pid کد ملی پرداخت کننده", 50, 2, 0},
    {u"pey_pdt", WText, u"pey_pdt تاریخ زمان پرداخت میلادی یونیکسی", 50, 2, 0},
    {u"pey_pv", WText, u"pey_pv  مبلغ پرداخت کارت خوان", 50, 2, 0},
    {u"pey_pmt_id", Int, u"pey_pmt_id  روش پرداخت ", 0, 0, 0},
    {u"pmt_lo", WText, u"pey_pmt روش پرداخت", 100, 0, 0, &Tdm::tbl_pmt_pay, u"pey_pmt_id", u"id", u"pmt"},
    {u"tinc", WText, u"tinc شماره اقتصادی آژانس", 50, 0, 0},
};
// The invoice line fields. header_id is required and ties each line to a page_header id; mu_lo and
// cut_lo show columns of tbl_vahed and tbl_arz_codes.
const FieldSpec k_tbl_page_body[] = {
    {u"id", Int, u"شاخص", 0, 0, Req | RO | Auto},
    {u"header_id", Int, u"شاخص فاکتور", 0, 1, Req},
    {u"inf_item", WText, u"inf_item نام داخلی", 500, 1, 0},
    {u"sstid", WText, u"sstid شناسه کالا", 50, 1, 0},
    {u"sstt", WText, u"sstt نام مالیاتی", 4000, 1, 0},
    {u"am", WText, u"am   تعداد ، مقدار", 50, 1, 0},
    {u"mu_id", WText, u"mu_id واحد ", 50, 1, 0},
    {u"mu_lo", WText, u"mu واحد ", 100, 0, 0, &Tdm::tbl_vahed, u"mu_id", u"id", u"vahed"},
    {u"fee", WText, u"fee فی", 50, 1, 0},
    {u"prdis", WText, u"prdis جمع", 50, 1, 0},
    {u"dis", WText, u"dis تخفیف", 50, 1, 0},
    {u"vra", WText, u"vra درصد ارزش افزوده", 50, 1, 0},
    {u"adis", WText, u"adis جمع بعد تخفیف", 50, 1, 0},
    {u"vam", WText, u"vam ارزش افزوده", 50, 1, 0},
    {u"tsstam", WText, u"tsstam مبلغ نهایی", 50, 1, 0},
    {u"cfee", WText, u"cfee میزان ارز", 50, 2, 0},
    {u"cut_id", Int, u"cut_id نوع ارز ", 0, 2, 0},
    {u"cut_lo", WText, u"cut نوع ارز ", 100, 0, 0, &Tdm::tbl_arz_codes, u"cut_id", u"id", u"yeka"},
    {u"exr", WText, u"exr نرخ برابری با ریال ", 50, 2, 0},
    {u"odt", WText, u"odt سایر مالیات", 50, 2, 0},
    {u"odr", WText, u"odr نرخ سایر مالیات", 50, 2, 0},
    {u"odam", WText, u"odam مبلغ سایر مالیات و عوارض", 50, 2, 0},
    {u"olt", WText, u"olt سایر وجوه قانونی  موضوع", 50, 2, 0},
    {u"olr", WText, u"olr نرخ سایر وجوه قانونی", 50, 0, 0},
    {u"olam", WText, u"olam مبلغ سایر وجوه قانونی", 50, 2, 0},
    {u"consfee", WText, u"consfee اجرت ساخت", 50, 2, 0},
    {u"spro", WText, u"spro سود فروشنده", 50, 2, 0},
    {u"bros", WText, u"bros حق العمل", 50, 2, 0},
    {u"tcpbs", WText, u"tcpbs جمع سود و حق العمل و اجرت", 50, 2, 0},
    {u"cop", WText, u"cop سهم نقد ", 50, 2, 0},
    {u"vop", WText, u"vop سهم ارزش افزوده", 50, 2, 0},
    {u"bsrn", WText, u"bsrn شناسه یکتای قرار داد", 50, 2, 0},
    {u"nw", WText, u"nw  وزن خالص بدون بسته بندی", 50, 2, 0},
    {u"ssrv", WText, u"ssrv  ارزش ریالی هر کالا در پروانه گمرکی", 50, 2, 0},
    {u"sscv", WText, u"sscv  ارزش ارزی کالا درپروانه گمرکی ", 50, 2, 0},
    {u"pspd", WText, u"مابه تفاوت ارز کارمزد pspd", 50, 0, 0},
    {u"cui", Real, u"cui عیار", 0, 0, 0},
};
// Only the two private-key rows in this file carry Secret, so define() sets secret on those fields
// alone.
const FieldSpec k_tbl_sherkat[] = {
    {u"id", Int, u"شاخص شرکت", 0, 0, Req | RO | Auto},
    {u"co_sehnase_meli", WText, u"شناسه ملی", 50, 0, 0},
    {u"co_shenase_yekta", WText, u"شناسه یکتا", 50, 0, 0},
    {u"co_name", WText, u"نام شرکت", 500, 0, 0},
    {u"co_privatekey", WText, u"کلید خصوصی", 4000, 0, Secret},
    {u"sandbox_shenase_yekta", WText, u"شناسه یکتای سند باکس", 50, 0, 0},
    {u"sandbox_privatekey", WText, u"کلید خصوصی سند باکس", 4000, 0, Secret},
    {u"read_timer", Int, u"زمان انتظار ارسال فرمان", 0, 0, 0},
    {u"set_inno", Bool, u"تولید شماره inno", 0, 0, 0},
    {u"set_opt_jason", Bool, u"بهینه سازی جیسون", 0, 0, 0},
    {u"token_ver", Money, u"نسخه توکن", 0, 0, 0},
    {u"set_opt_vals", Bool, u"بهینه سازی مقادیر", 0, 0, 0},
};
const FieldSpec k_tbl_debugger[] = {
    {u"id", Int, u"", 0, 0, Req | RO | Auto},
    {u"header_id", Int, u"", 0, 0, Req},
    {u"param", WText, u"پارامتر", 100, 0, Req},
    {u"val", WText, u"مقدار", 3000, 0, Req},
};
// id here is required and read-only but carries no Auto flag, unlike the id of the page, body,
// company, debugger and currency-code tables.
const FieldSpec k_tbl_header_sendes[] = {
    {u"id", Int, u"", 0, 0, Req | RO},
    {u"header_id", Int, u"", 0, 0, 0},
    {u"u_id", WText, u"شاخص ارسال uid", 100, 0, 0},
    {u"ref_id", WText, u"شاخص ارسال Reference_number", 100, 0, 0},
    {u"status_id", Int, u"", 0, 0, 0},
    {u"tarikh", Text, u"تاریخ", 10, 0, 0},
    {u"saat", Text, u"ساعت", 8, 0, 0},
    {u"status", WText, u"وضعیت", 100, 0, 0, &Tdm::tbl_status, u"status_id", u"id", u"status"},
};
// The only table without an id row or any flag; every field is Text.
const FieldSpec k_token[] = {
    {u"shenase_yekta", Text, u"شناسه یکتا", 100, 0, 0},
    {u"pub_key", Text, u"کلید عمومی", 5000, 0, 0},
    {u"encryptionKeyId", Text, u"", 2000, 0, 0},
    {u"timestamp", Text, u"", 100, 0, 0},
    {u"token", Text, u"", 5000, 0, 0},
    {u"server_timestamp", Text, u"", 100, 0, 0},
    {u"service", Text, u"سرویس", 1000, 0, 0},
};
// The lookup source tables from here on supply the columns that the _lo rows name in their last
// entry (status, noe_work, olgo, ravesh, noe_inty, tob, yeka, vahed, ft, pmt). Renaming one of
// those columns means changing the matching lookupResult string too.
const FieldSpec k_tbl_status[] = {
    {u"id", Int, u"", 0, 0, Req},
    {u"status", WText, u"", 50, 0, Req},
};
const FieldSpec k_tbl_ins[] = {
    {u"id", Int, u"", 0, 0, Req},
    {u"noe_work", WText, u"موضوع ins", 500, 0, Req},
};
const FieldSpec k_tbl_inp[] = {
    {u"id", Int, u"", 0, 0, Req},
    {u"olgo", WText, u"الگو inp", 500, 0, Req},
};
const FieldSpec k_tbl_setm[] = {
    {u"id", Int, u"", 0, 0, Req},
    {u"ravesh", WText, u"روش پرداخت setm", 50, 0, Req},
};
const FieldSpec k_tbl_inty[] = {
    {u"id", Int, u"", 0, 0, Req},
    {u"noe_inty", WText, u"نوع ارسال inty", 100, 0, Req},
};
const FieldSpec k_tbl_tob[] = {
    {u"id", Int, u"", 0, 0, Req},
    {u"tob", WText, u"نوع خریدار top", 50, 0, Req},
};
// Of the lookup sources, only this one has an auto-incremented id. Its cut_lo lookup shows yeka,
// not cod.
const FieldSpec k_tbl_arz_codes[] = {
    {u"id", Int, u"", 0, 0, Req | RO | Auto},
    {u"cod", WText, u"کد ارز مالیاتی", 50, 0, 0},
    {u"yeka", WText, u"یکا", 50, 0, 0},
    {u"namer", WText, u"نام", 200, 0, 0},
    {u"keshvar", WText, u"کشور", 200, 0, 0},
};
const FieldSpec k_tbl_vahed[] = {
    {u"id", Int, u"", 0, 0, Req},
    {u"vahed", WText, u"واحد", 200, 0, Req},
};
// ft is the one lookup result column here that is not required.
const FieldSpec k_tbl_ft[] = {
    {u"id", Int, u"", 0, 0, Req},
    {u"ft", WText, u"نوع پرواز", 50, 0, 0},
};
const FieldSpec k_tbl_pmt_pay[] = {
    {u"id", Int, u"", 0, 0, Req},
    {u"pmt", WText, u"روش پرداخت pmt", 500, 0, Req},
};

// N is deduced from the array reference, so the loop covers exactly the rows of the table passed
// in, with no separate count to keep in step.
template <std::size_t N>
void define(Tdm& dm, Dataset& ds, const FieldSpec (&specs)[N])
{
    // Fields are added in array order, so moving a row moves that field's position in the dataset.
    for (const FieldSpec& s : specs) {
        // label is never null in the tables shown; an empty label is written as u"".
        const QString name = QString::fromUtf16(s.name), label = QString::fromUtf16(s.label);
        // keyField, lookupKey and lookupResult are converted only on the lookup branch, so their
        // null defaults in data rows are never read. The lookup branch passes neither the type nor
        // the tag.
        FieldDef f = s.lookupSource
                         ? FieldDef::lookup(name, label, s.size, dm.*(s.lookupSource), QString::fromUtf16(s.keyField),
                                            QString::fromUtf16(s.lookupKey), QString::fromUtf16(s.lookupResult))
                         : FieldDef::data(name, s.type, label, s.size, s.tag);
        // FieldDef::lookup takes no tag, so this line is what gives lookup fields their tag. For
        // data fields it sets the same value passed to data().
        f.tag = s.tag;
        // The & leaves 0 or the bit's value, and assigning that to the flag gives false or true.
        // For example, Req | RO (3) yields required true, readOnly true, autoInc false.
        f.required = s.flags & Req;
        f.readOnly = s.flags & RO;
        f.autoInc = s.flags & Auto;
        f.secret = s.flags & Secret;
        ds.addField(f);
    }
}

} // namespace

// Gives each dataset its fields by pairing it with its table. Every dataset member named here is
// dereferenced, so each must already point to a dataset before this is called.
void Tdm::defineFields()
{
    // The header and body tables read the lookup source members (tbl_status, tbl_sherkat and
    // others) through pointers to members, at the moment their own rows are processed.
    define(*this, *tbl_page_header, k_tbl_page_header);
    define(*this, *tbl_page_body, k_tbl_page_body);
    define(*this, *tbl_sherkat, k_tbl_sherkat);
    define(*this, *tbl_debugger, k_tbl_debugger);
    define(*this, *tbl_header_sendes, k_tbl_header_sendes);
    define(*this, *token, k_token);
    define(*this, *tbl_status, k_tbl_status);
    define(*this, *tbl_ins, k_tbl_ins);
    define(*this, *tbl_inp, k_tbl_inp);
    define(*this, *tbl_setm, k_tbl_setm);
    define(*this, *tbl_inty, k_tbl_inty);
    define(*this, *tbl_tob, k_tbl_tob);
    define(*this, *tbl_arz_codes, k_tbl_arz_codes);
    define(*this, *tbl_vahed, k_tbl_vahed);
    define(*this, *tbl_ft, k_tbl_ft);
    define(*this, *tbl_pmt_pay, k_tbl_pmt_pay);
}
